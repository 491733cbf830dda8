// Headless Chromium on the site, for the page's test and its benchmark:
// serves the site with web/serve.py on a free port of 127.0.0.1, starts
// Debian's chromium through puppeteer-core with a fresh profile, and stops
// both at the end. puppeteer-core comes from the build's npm folder
// (NODE_PATH); chromium from PRAM_CHROMIUM or the PATH.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

// Where a module of the build's npm folder (NODE_PATH) is, else of node's own search.
export function resolveModule(name) {
  const folders = (process.env.NODE_PATH ?? '').split(path.delimiter).filter(Boolean);
  for (const folder of folders) {
    try {
      return createRequire(path.join(folder, 'x.js')).resolve(name);
    } catch (error) { /* not in this folder */ }
  }
  return createRequire(import.meta.url).resolve(name);
}

async function loadPuppeteer() {
  return (await import(pathToFileURL(resolveModule('puppeteer-core')).href)).default;
}

function findChromium() {
  if (process.env.PRAM_CHROMIUM) return process.env.PRAM_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch (error) { /* try the next */ }
  }
  throw new Error('chromium is not on the PATH (set PRAM_CHROMIUM)');
}

// Starts web/serve.py on DIR; resolves to {url, stop()}.
export function serve(site, extra = []) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', [path.join(here, '..', 'serve.py'), '--port', '0', ...extra, site],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    let text = '';
    const timer = setTimeout(() => { server.kill(); reject(new Error('serve.py did not start')); }, 10000);
    server.stdout.on('data', (chunk) => {
      text += chunk;
      const found = /(http:\/\/127\.0\.0\.1:\d+\/)/.exec(text);
      if (found) {
        clearTimeout(timer);
        resolve({ url: found[1], stop: () => server.kill() });
      }
    });
    server.on('exit', (code) => { clearTimeout(timer); reject(new Error(`serve.py ended (${code})`)); });
  });
}

export async function launchChromium() {
  const puppeteer = await loadPuppeteer();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pram-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-dev-shm-usage'];  // a container's small /dev/shm would crash the renderer
  if (process.getuid?.() === 0) args.push('--no-sandbox');  // Chromium's sandbox refuses root
  const browser = await puppeteer.launch({
    executablePath: findChromium(), headless: true, userDataDir: profile, args,
    defaultViewport: { width: 1500, height: 950 },
  });
  return {
    browser,
    profile,
    async close() {
      await browser.close().catch(() => {});
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Waits until the page's transcript satisfies test(text); returns the text.
export async function waitForTranscript(page, test, what, timeout = 15000) {
  const source = test.toString();
  try {
    await page.waitForFunction(`(${source})(document.getElementById('transcript').textContent)`,
      { timeout, polling: 10 });
  } catch (error) {
    const text = await page.$eval('#transcript', (e) => e.textContent);
    throw new Error(`waited for ${what}; the transcript ends:\n${text.slice(-800)}`);
  }
  return page.$eval('#transcript', (e) => e.textContent);
}
