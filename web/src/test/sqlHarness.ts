// The SQL service of the shell, played by sql.js: a real SQLite database with
// the shell's own migration text applied and foreign keys enforced, answering
// the page's three sql commands through a FakeBridge.

import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { resolve } from 'node:path';
import initSqlJs, { type Database, type SqlValue } from 'sql.js';
import type { FakeBridge } from './fakeBridge';
import type { RecentFile, TreeNode } from '../types';

const MIGRATION_DIGEST =
  '241ec86bd19d58e8ebd72de297dbcdfcfc006a03e24181da7b49bff10c684551fce91c783fcb59fe6d14e65b2fac38ef';

/**
 * Migration 1 as the shell compiles it: the (indentation, content) table of
 * src/shell/migrations.cpp joined the same way. The digest check makes sure
 * this is the exact text that real databases record.
 */
export function migrationText(): string {
  const source = readFileSync(resolve(__dirname, '../../../src/shell/migrations.cpp'), 'utf8');
  const table = /initial_tables_lines\[\]\s*=\s*\{([\s\S]*?)\n\};/.exec(source);
  if (!table) throw new Error('migration table not found in src/shell/migrations.cpp');
  const lines = [...table[1].matchAll(/\{(\d+),\s*"((?:[^"\\]|\\.)*)"\}/g)].map(
    ([, indent, content]) => ' '.repeat(Number(indent)) + JSON.parse(`"${content}"`),
  );
  const text = lines.join('\n');
  const digest = createHash('sha384').update(text, 'utf8').digest('hex');
  if (digest !== MIGRATION_DIGEST) throw new Error(`migration text has digest ${digest}`);
  return text;
}

let sqlJs: ReturnType<typeof initSqlJs> | null = null;

function loadSqlJs() {
  const require = createRequire(__filename);
  sqlJs ??= initSqlJs({
    wasmBinary: readFileSync(require.resolve('sql.js/dist/sql-wasm.wasm')) as unknown as ArrayBuffer,
  });
  return sqlJs;
}

export interface Statement {
  query: string;
  values: SqlValue[];
}

export class SqlHarness {
  /** Every statement the page sent, in the order the service ran them. */
  readonly statements: Statement[] = [];
  /** Returns an error text to fail a statement instead of running it. */
  failWhen: (statement: Statement) => string | undefined = () => undefined;
  /**
   * Returns an error text to fail a statement the way a full disk or an I/O
   * error can in SQLite: the open transaction is rolled back with it. The
   * service then refuses every statement until the page sends ROLLBACK.
   */
  rollBackWhen: (statement: Statement) => string | undefined = () => undefined;
  private lostTransaction: string | null = null;

  private constructor(readonly db: Database) {}

  static async open(): Promise<SqlHarness> {
    const SQL = await loadSqlJs();
    const db = new SQL.Database();
    db.run('PRAGMA foreign_keys = ON');
    db.exec(migrationText());
    return new SqlHarness(db);
  }

  /** Writes a stored library directly, as an earlier run of the page would have left it. */
  store(nodes: TreeNode[], recent: RecentFile[] = []): void {
    const rows = (list: TreeNode[], parent: string | null) => {
      list.forEach((node, position) => {
        this.db.run(
          'INSERT INTO tree_nodes (id, name, type, parent_id, file_path, position) VALUES (?, ?, ?, ?, ?, ?)',
          [node.id, node.name, node.type, parent, node.filePath ?? null, position],
        );
        rows(node.children ?? [], node.id);
      });
    };
    rows(nodes, null);
    for (const entry of recent) {
      this.db.run('INSERT INTO recent_files (file_path, name, timestamp) VALUES (?, ?, ?)', [
        entry.filePath,
        entry.name,
        entry.timestamp,
      ]);
    }
  }

  /** Serves plugin:sql|load, execute and select on the bridge. */
  attach(bridge: FakeBridge, { failLoad }: { failLoad?: string } = {}): this {
    bridge.on('plugin:sql|load', (args) => {
      if (failLoad) throw failLoad;
      return args.db;
    });
    bridge.on('plugin:sql|execute', (args) => {
      const statement = this.receive(args);
      if (!statement) return [0, 0];
      this.db.run(statement.query, bindings(statement.values));
      return [this.db.getRowsModified(), 0];
    });
    bridge.on('plugin:sql|select', (args) => {
      const statement = this.receive(args);
      return statement ? this.rows(statement.query, statement.values) : [];
    });
    return this;
  }

  /** Rows of a query, also for checking what the page stored. */
  rows(query: string, values: SqlValue[] = []): Record<string, SqlValue>[] {
    const prepared = this.db.prepare(query);
    try {
      prepared.bind(bindings(values));
      const rows: Record<string, SqlValue>[] = [];
      while (prepared.step()) rows.push(prepared.getAsObject());
      return rows;
    } finally {
      prepared.free();
    }
  }

  /** The statement to run, or null when it has been answered already. */
  private receive(args: Record<string, unknown>): Statement | null {
    const statement = { query: String(args.query), values: (args.values ?? []) as SqlValue[] };
    this.statements.push(statement);
    if (this.lostTransaction !== null) {
      if (!/^\s*ROLLBACK\s*;?\s*$/i.test(statement.query)) {
        throw `statement refused: the transaction was rolled back after an earlier statement failed (${this.lostTransaction}); send ROLLBACK before anything else`;
      }
      this.lostTransaction = null;
      return null;
    }
    const lost = this.rollBackWhen(statement);
    if (lost) {
      try {
        this.db.run('ROLLBACK');
        this.lostTransaction = lost;
      } catch {
        // No transaction was open: only the statement fails.
      }
      throw lost;
    }
    const failure = this.failWhen(statement);
    if (failure) throw failure;
    return statement;
  }
}

// The service binds $1, $2, ... by number; sql.js binds them by name.
function bindings(values: SqlValue[]): Record<string, SqlValue> {
  return Object.fromEntries(values.map((value, index) => [`$${index + 1}`, value]));
}
