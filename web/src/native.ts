// Typed wrappers over the native commands that several modules share.

import { invoke } from './bridge';

/** Reads a file as UTF-8: a byte-order mark is dropped, invalid bytes become U+FFFD. */
export async function readTextFile(path: string): Promise<string> {
  const bytes = await invoke<ArrayBuffer>('plugin:fs|read_text_file', { path });
  return new TextDecoder('utf-8').decode(bytes);
}

export function setWindowTitle(title: string): Promise<void> {
  return invoke('plugin:window|set_title', { label: 'main', value: title });
}

export type SqlValue = string | number | null;
export type SqlRow = Record<string, unknown>;

/** Opens a database by URL; answers the handle that names it in later statements. */
export function sqlLoad(url: string): Promise<string> {
  return invoke<string>('plugin:sql|load', { db: url });
}

/** Answers [rowsAffected, lastInsertId]. */
export function sqlExecute(db: string, query: string, values: SqlValue[] = []): Promise<[number, number]> {
  return invoke<[number, number]>('plugin:sql|execute', { db, query, values });
}

/** Answers the rows, each keyed by the query's column names. */
export function sqlSelect<Row extends SqlRow = SqlRow>(db: string, query: string, values: SqlValue[] = []): Promise<Row[]> {
  return invoke<Row[]>('plugin:sql|select', { db, query, values });
}
