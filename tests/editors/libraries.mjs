// The client libraries, from the folder npm ci installed them in (NODE_PATH,
// set by the test's CMake rule): ES modules do not look at NODE_PATH
// themselves, so they are required from there.
import { createRequire } from 'node:module';
import path from 'node:path';

const folder = (process.env.NODE_PATH || '').split(path.delimiter)[0];
if (!folder) throw new Error('NODE_PATH names the folder of the editors\' client libraries');
export const require = createRequire(path.join(folder, 'pram-editor-tests.js'));
