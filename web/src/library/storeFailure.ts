// What went wrong with the library's database, from the SQL service's error
// text. Failures that concern the file begin with their kind in square
// brackets and the file's path as a JSON string:
//
//   [damaged] "/home/ann/.config/app.quillane.Quillane/quillane.db": the file is damaged (...)
//
// Any other text (a refused statement, a time limit) has no kind and no path.

export type StoreFailureKind =
  | 'not-a-database'
  | 'damaged'
  | 'in-use'
  | 'newer'
  | 'unknown-schema'
  | 'cannot-open'
  | 'read-only'
  | 'disk-full'
  | 'io'
  | 'held';

export interface StoreFailure {
  kind: StoreFailureKind | null;
  path: string | null;
  /** The error text as it came, for the console and a tooltip. */
  detail: string;
}

const CAUSES: Record<StoreFailureKind, string> = {
  'not-a-database': 'the library file is not a database',
  damaged: 'the library file is damaged',
  'in-use': 'another program is using the library file',
  newer: 'the library was made by a newer version of Quillane',
  'unknown-schema': 'the library file holds tables this version of Quillane does not know',
  'cannot-open': 'the library file cannot be opened',
  'read-only': 'the library file or its folder cannot be written',
  'disk-full': 'the disk is full',
  io: 'the library file cannot be read or written',
  held: 'the library is open in Quillane in another session',
};

const FAILURE_PATTERN = /^(?:[^[]*: )?\[([a-z-]+)\] ("(?:[^"\\]|\\.)*"): /;

export function readStoreFailure(error: unknown): StoreFailure {
  const detail = typeof error === 'string' ? error : error instanceof Error ? error.message : String(error);
  const match = FAILURE_PATTERN.exec(detail);
  if (!match || !(match[1] in CAUSES)) return { kind: null, path: null, detail };
  let path: string | null;
  try {
    path = JSON.parse(match[2]) as string;
  } catch {
    path = null;
  }
  return { kind: match[1] as StoreFailureKind, path, detail };
}

/** The cause in plain words, for a sentence such as "Changes are not saved: …". */
export function plainCause(failure: StoreFailure): string {
  if (failure.kind) return CAUSES[failure.kind];
  if (failure.detail.startsWith('statement stopped')) return 'the library took too long to answer';
  return 'the library could not be written';
}
