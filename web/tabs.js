// One tab at a time keeps the user's files: it holds a lock for as long as
// it is open. A second tab of the page says that the files are open
// elsewhere and offers to take them over, rather than letting the last
// writer win without a word; the tab that loses them is told.
const LOCK = 'pram-files';
const ASK_AFTER_MS = 1000;  // a reload's old page lets go of the lock within this

// Resolves once this tab holds the files: at once when no other tab does,
// when the other tab closes, or when the user takes them over. lost() is
// called when another tab takes them later. Without the browser's locks
// every tab goes on.
export function holdFiles({ banner, text, takeOver, lost }) {
  if (!navigator.locks) return Promise.resolve(true);
  return new Promise((resolve) => {
    let held = false;
    const granted = () => {
      if (held) return undefined;
      held = true;
      banner.hidden = true;
      resolve(true);
      return new Promise(() => {});  // kept until the tab closes, or another tab steals it
    };
    const failed = (error) => {
      if (held && error?.name === 'AbortError') lost();  // stolen
      else if (!held) resolve(true);  // the locks do not work here: go on as without them
    };
    navigator.locks.request(LOCK, granted).catch(failed);
    setTimeout(() => {
      if (held) return;
      text.textContent = 'The files are open in another tab of this page. What both tabs change would overwrite ' +
        'each other, so this tab waits. Take them over to work here; the other tab then stops changing them.';
      banner.hidden = false;
      takeOver.focus();
    }, ASK_AFTER_MS);
    takeOver.addEventListener('click', () => {
      if (!held) navigator.locks.request(LOCK, { steal: true }, granted).catch(failed);
    });
  });
}
