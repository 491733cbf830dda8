// The rule for the names of the files the page keeps: a plain name in the
// one folder the simulator works in. Returns why a name is refused, or null.
export function refuseFileName(name) {
  if (typeof name !== 'string' || name.length === 0) return 'a file needs a name';
  if (name === '.' || name === '..') return `"${name}" is not a file name`;
  if (/[/\\]/.test(name)) return `"${name}" would leave the folder: use a name without / or \\`;
  if (/[\u0000-\u001f\u007f]/.test(name)) return 'a file name may not hold control characters';
  if (new TextEncoder().encode(name).length > 255) return 'the name is longer than 255 bytes';
  if (name === 'dev') return '"dev" is the name of a folder the simulator needs';
  return null;
}
