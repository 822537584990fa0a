// Work that a document's first screen does not need waits while an opening is
// being prepared (converted, put in and painted): writing back the library
// just loaded, and the spare workers' warming. Both ran at the moment of the
// first click after start-up and made that document's first screen the
// slowest of all.

let underWay = 0;
const waiting: (() => void)[] = [];

/** Counts an opening as under way; the answer ends it (later calls do nothing). */
export function openingBegun(): () => void {
  underWay += 1;
  let ended = false;
  return () => {
    if (ended) return;
    ended = true;
    underWay -= 1;
    if (underWay === 0) for (const resolve of waiting.splice(0)) resolve();
  };
}

/** Resolves once no document's opening is being prepared. */
export function noOpeningUnderWay(): Promise<void> {
  if (underWay === 0) return Promise.resolve();
  return new Promise((resolve) => waiting.push(resolve));
}
