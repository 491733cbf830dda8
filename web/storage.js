// The user's files in IndexedDB, so that what SAVE wrote is there after a
// reload. One store of {name, bytes} records and one of settings (whether
// the examples were copied in once, so a deleted example stays deleted).
const DATABASE = 'pram';
const FILES = 'files';
const SETTINGS = 'settings';

function promised(request) {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

function finished(transaction) {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onabort = () => reject(transaction.error ?? new Error('the storage refused the change'));
    transaction.onerror = () => reject(transaction.error);
  });
}

export class FileStore {
  static async open() {
    const request = indexedDB.open(DATABASE, 1);
    request.onupgradeneeded = () => {
      request.result.createObjectStore(FILES, { keyPath: 'name' });
      request.result.createObjectStore(SETTINGS);
    };
    return new FileStore(await promised(request));
  }

  constructor(db) { this.db = db; }

  async all() {
    const records = await promised(this.db.transaction(FILES).objectStore(FILES).getAll());
    return records.map((r) => ({ name: r.name, bytes: new Uint8Array(r.bytes) }));
  }

  async put(name, bytes) {
    const transaction = this.db.transaction(FILES, 'readwrite');
    transaction.objectStore(FILES).put({ name, bytes });
    await finished(transaction);
  }

  async remove(name) {
    const transaction = this.db.transaction(FILES, 'readwrite');
    transaction.objectStore(FILES).delete(name);
    await finished(transaction);
  }

  // Replaces every file by the given ones, in one transaction.
  async replaceAll(files) {
    const transaction = this.db.transaction([FILES, SETTINGS], 'readwrite');
    const store = transaction.objectStore(FILES);
    store.clear();
    for (const file of files) store.put({ name: file.name, bytes: file.bytes });
    transaction.objectStore(SETTINGS).put(true, 'seeded');
    await finished(transaction);
  }

  async seeded() {
    return (await promised(this.db.transaction(SETTINGS).objectStore(SETTINGS).get('seeded'))) === true;
  }
}

export function isQuotaError(error) {
  return error && (error.name === 'QuotaExceededError' ||
    (error.inner && error.inner.name === 'QuotaExceededError'));
}
