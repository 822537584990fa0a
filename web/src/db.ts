// The page's database layer, loaded on first use as a chunk of its own. It maps
// tree nodes and Recent Files entries to rows of the shell's SQL service and
// back; it decides nothing about when to load or save (library/persistence.ts
// does) and catches nothing: every failure rejects with the service's text.

import { invoke } from './bridge';
import type { RecentFile, TreeNode } from './types';

const DATABASE_URL = 'sqlite:quillane.db';

type SqlValue = string | number | null;

// The SQL service's three commands. Values bind to $1, $2, ... in order.
function sqlLoad(url: string): Promise<string> {
  return invoke<string>('plugin:sql|load', { db: url });
}

function sqlExecute(db: string, query: string, values: SqlValue[] = []): Promise<unknown> {
  return invoke('plugin:sql|execute', { db, query, values });
}

function sqlSelect<Row>(db: string, query: string, values: SqlValue[] = []): Promise<Row[]> {
  return invoke<Row[]>('plugin:sql|select', { db, query, values });
}

const INSERT_TREE_NODE =
  'INSERT OR REPLACE INTO tree_nodes (id, name, type, parent_id, file_path, content, source_path, position, updated_at)\n' +
  "         VALUES ($1, $2, $3, $4, $5, $6, $7, $8, strftime('%s', 'now'))";
const SELECT_TOP_LEVEL =
  'SELECT id, name, type, file_path, content, source_path FROM tree_nodes WHERE parent_id IS NULL ORDER BY position';
const SELECT_NODE = 'SELECT id, name, type, file_path, content, source_path FROM tree_nodes WHERE id = $1';
const SELECT_CHILD_IDS = 'SELECT id FROM tree_nodes WHERE parent_id = $1 ORDER BY position';
const DELETE_TREE = 'DELETE FROM tree_nodes';
const UPSERT_RECENT_FILE =
  'INSERT INTO recent_files (file_path, name, timestamp, access_count)\n' +
  '         VALUES ($1, $2, $3, 1)\n' +
  '         ON CONFLICT(file_path) DO UPDATE SET\n' +
  '            timestamp = $3,\n' +
  '            access_count = access_count + 1';
const SELECT_RECENT_FILES = 'SELECT file_path, name, timestamp FROM recent_files ORDER BY timestamp DESC LIMIT $1';
const DELETE_RECENT_FILE = 'DELETE FROM recent_files WHERE file_path = $1';

interface NodeRow {
  id: string;
  name: string;
  type: 'file' | 'folder';
  file_path: string | null;
  content: string | null;
  source_path: string | null;
}

interface RecentRow {
  file_path: string;
  name: string;
  timestamp: number;
}

let handle: string | null = null;
// Callers that arrive while the first open is under way share it instead of
// opening again; a failed open is forgotten so that the next call retries.
let opening: Promise<string> | null = null;

export function initDatabase(): Promise<string> {
  if (handle !== null) return Promise.resolve(handle);
  if (!opening) {
    opening = sqlLoad(DATABASE_URL).then(
      (db) => {
        handle = db;
        opening = null;
        console.log('✅ Database connected');
        return db;
      },
      (error: unknown) => {
        opening = null;
        throw error;
      },
    );
  }
  return opening;
}

function nodeValues(node: TreeNode, parentId: string | null, position: number): SqlValue[] {
  return [
    node.id,
    node.name,
    node.type,
    parentId,
    node.filePath || null,
    node.content || null,
    node.sourcePath || null,
    position,
  ];
}

function nodeFromRow(row: NodeRow): TreeNode {
  const node: TreeNode = { id: row.id, name: row.name, type: row.type };
  if (row.file_path) node.filePath = row.file_path;
  if (row.content) node.content = row.content;
  if (row.source_path) node.sourcePath = row.source_path;
  return node;
}

/** Writes the node's row, then its whole subtree, parents before children. */
export async function saveTreeNode(node: TreeNode, parentId: string | null = null, position = 0): Promise<void> {
  const db = await initDatabase();
  await sqlExecute(db, INSERT_TREE_NODE, nodeValues(node, parentId, position));
  if (node.children) {
    for (const [index, child] of node.children.entries()) {
      await saveTreeNode(child, node.id, index);
    }
  }
}

// Reads of one level are sent together: the service answers them in order and
// the records are assembled in stored position order all the same.
async function loadTreeNode(db: string, id: string): Promise<TreeNode | null> {
  const [row] = await sqlSelect<NodeRow>(db, SELECT_NODE, [id]);
  if (!row) return null;
  const node = nodeFromRow(row);
  if (node.type === 'folder') {
    const childRows = await sqlSelect<{ id: string }>(db, SELECT_CHILD_IDS, [id]);
    const children = await Promise.all(childRows.map((child) => loadTreeNode(db, child.id)));
    node.children = children.filter((child): child is TreeNode => child !== null);
  }
  return node;
}

export async function loadTreeNodes(): Promise<TreeNode[]> {
  const db = await initDatabase();
  const rows = await sqlSelect<NodeRow>(db, SELECT_TOP_LEVEL);
  const nodes = await Promise.all(rows.map((row) => loadTreeNode(db, row.id)));
  return nodes.filter((node): node is TreeNode => node !== null);
}

export async function clearTreeNodes(): Promise<void> {
  const db = await initDatabase();
  await sqlExecute(db, DELETE_TREE);
}

function collectRows(nodes: TreeNode[], parentId: string | null, out: SqlValue[][]): SqlValue[][] {
  for (const [index, node] of nodes.entries()) {
    out.push(nodeValues(node, parentId, index));
    if (node.children) collectRows(node.children, node.id, out);
  }
  return out;
}

/**
 * Replaces the stored library with `nodes` in one transaction: a failure at any
 * row leaves the previous library as it was. The statements are sent without
 * waiting for each answer (the service runs them in arrival order); only the
 * outcome of all of them decides between COMMIT and ROLLBACK. When SQLite ends
 * the transaction itself at a failure (a full disk, an I/O error), the service
 * refuses the statements behind it until the ROLLBACK, so none of them runs on
 * its own; the rejection is the first failure, which names the cause.
 */
export async function replaceTree(nodes: TreeNode[]): Promise<void> {
  const db = await initDatabase();
  // Waited for: if it failed, the statements below would run outside a
  // transaction and a failure among them would leave a truncated library.
  await sqlExecute(db, 'BEGIN IMMEDIATE');
  const sent: Promise<unknown>[] = [
    // Detaching every row first turns the delete into a plain one: the
    // cascade through a deep tree would exceed SQLite's trigger depth.
    sqlExecute(db, 'UPDATE tree_nodes SET parent_id = NULL'),
    sqlExecute(db, DELETE_TREE),
    ...collectRows(nodes, null, []).map((values) => sqlExecute(db, INSERT_TREE_NODE, values)),
  ];
  const outcomes = await Promise.allSettled(sent);
  const failure = outcomes.find((outcome): outcome is PromiseRejectedResult => outcome.status === 'rejected');
  if (failure) {
    try {
      await sqlExecute(db, 'ROLLBACK');
    } catch (rollbackError) {
      console.error('❌ Error rolling back the tree save:', rollbackError);
    }
    throw failure.reason;
  }
  try {
    await sqlExecute(db, 'COMMIT');
  } catch (error) {
    // A failed COMMIT may leave the transaction open; close it so that the
    // next pass can begin its own.
    await sqlExecute(db, 'ROLLBACK').catch(() => undefined);
    throw error;
  }
}

function recentValues(file: RecentFile): SqlValue[] {
  return [file.filePath, file.name, file.timestamp];
}

/** Upserts the entry: a stored path keeps its first name and gets the new time. */
export async function addRecentFile(file: RecentFile): Promise<void> {
  const db = await initDatabase();
  await sqlExecute(db, UPSERT_RECENT_FILE, recentValues(file));
}

/**
 * Upserts the entries in list order, each sent once the one before it has
 * succeeded. Rejects with the first failure; the entries behind it are not sent.
 */
export async function addRecentFiles(files: RecentFile[]): Promise<void> {
  const db = await initDatabase();
  for (const file of files) await sqlExecute(db, UPSERT_RECENT_FILE, recentValues(file));
}

/** The `limit` newest entries, newest first. */
export async function loadRecentFiles(limit = 50): Promise<RecentFile[]> {
  const db = await initDatabase();
  const rows = await sqlSelect<RecentRow>(db, SELECT_RECENT_FILES, [limit]);
  return rows.map((row) => ({ filePath: row.file_path, name: row.name, timestamp: row.timestamp }));
}

export async function deleteRecentFile(filePath: string): Promise<void> {
  const db = await initDatabase();
  await sqlExecute(db, DELETE_RECENT_FILE, [filePath]);
}
