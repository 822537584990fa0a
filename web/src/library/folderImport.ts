// Folder import, refresh and unlink.
//
// Import: the toolbar's Import asks for a disk folder, Import Options asks
// whether to take its subfolders, `scanFolder` walks the folder through the
// fs service's listing, `mergeNodes` adds what is new to the selected library
// folder, and that folder is linked to the disk folder (`sourcePath`).
// Refresh walks a linked folder's path again and merges; it never removes.
// Unlink drops the link and keeps the content. Files are only listed here,
// never read: they are read when the user opens them.

import { errorText, invoke } from '../bridge';
import type { MessageKind, TreeNode } from '../types';
import { importedFolderId, newFileId } from './ids';
import { tell, type LibraryStore } from './store';
import { collectIds, findNodeById, isMarkdownName, updateNodeById } from './tree';

/** Folders that hold tools' output or other programs' data, never entered (letter case counts). */
export const SKIPPED_FOLDER_NAMES: ReadonlySet<string> = new Set([
  'node_modules',
  '.git',
  'target',
  'dist',
  'build',
  '.next',
  '.cache',
  'coverage',
  '.vscode',
  '.idea',
  '__pycache__',
  'vendor',
  '.bin',
]);

export const SCANNING = 'Scanning for Markdown files...';

/** One entry of the fs service's folder listing. Symbolic links are neither files nor folders. */
export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
}

export type ListFolder = (path: string) => Promise<DirEntry[]>;

export const listFolder: ListFolder = (path) => invoke<DirEntry[]>('plugin:fs|read_dir', { path });

export function joinPath(folder: string, name: string): string {
  return folder.endsWith('/') ? folder + name : `${folder}/${name}`;
}

export interface ScanOptions {
  recursive: boolean;
  /** Ids already in use; every id the walk makes is added. */
  taken: Set<string>;
  /** An import writes every entry to the console, a refresh does not. */
  verbose: boolean;
}

// Listings run off the page's thread in the shell; a few in flight at once
// hide the round trip of each, while the result keeps the depth-first order.
const LISTINGS_IN_FLIGHT = 8;

class Walk {
  private running = 0;
  private readonly waiting: Array<() => void> = [];
  private failure: { error: unknown } | null = null;

  constructor(
    private readonly options: ScanOptions,
    private readonly list: ListFolder,
  ) {}

  private async listing(path: string): Promise<DirEntry[]> {
    if (this.running >= LISTINGS_IN_FLIGHT) await new Promise<void>((start) => this.waiting.push(start));
    this.running++;
    try {
      // Once a listing has failed the walk is over: what is still queued is
      // not asked for and ends with that failure.
      if (this.failure) throw this.failure.error;
      return await this.list(path);
    } catch (error) {
      this.failure ??= { error };
      throw error;
    } finally {
      this.running--;
      this.waiting.shift()?.();
    }
  }

  async folder(path: string): Promise<TreeNode[]> {
    const { options } = this;
    console.log('🔎 Scanning folder:', path, 'Recursive:', options.recursive);
    const entries = await this.listing(path);
    console.log('📁 Found', entries.length, 'entries in', path);
    // Every subfolder is asked for at once; the nodes are then put together in
    // the listing's order, and the first failure in that order is the walk's.
    const parts: Array<TreeNode | Promise<TreeNode | null>> = [];
    for (const entry of entries) {
      if (entry.name.startsWith('.')) continue;
      const entryPath = joinPath(path, entry.name);
      if (options.verbose) console.log('   Entry:', entry.name, 'isDir:', entry.isDirectory, 'Path:', entryPath);
      if (entry.isDirectory) {
        if (SKIPPED_FOLDER_NAMES.has(entry.name)) {
          if (options.verbose) console.log('   ⏭️  Skipping folder:', entry.name);
          continue;
        }
        if (!options.recursive) continue;
        const below = this.folder(entryPath).then((children): TreeNode | null =>
          children.length > 0
            ? { id: take(options.taken, importedFolderId(options.taken)), name: entry.name, type: 'folder', children }
            : null,
        );
        below.catch(() => {});
        parts.push(below);
      } else if (entry.isFile && isMarkdownName(entry.name)) {
        parts.push({
          id: take(options.taken, newFileId(options.taken)),
          name: entry.name,
          type: 'file',
          filePath: entryPath,
        });
      }
    }
    const nodes: TreeNode[] = [];
    for (const part of parts) {
      const node = await part;
      if (node) nodes.push(node);
    }
    return nodes;
  }
}

/**
 * Walks a disk folder for its Markdown files and the subfolders that hold
 * some, in the order of the listings, depth first. A listing that fails, at
 * any depth, rejects the whole walk with its error.
 */
export function scanFolder(path: string, options: ScanOptions, list: ListFolder = listFolder): Promise<TreeNode[]> {
  return new Walk(options, list).folder(path);
}

function take(taken: Set<string>, id: string): string {
  taken.add(id);
  return id;
}

const exactKey = (node: TreeNode) => `${node.type}/${node.name}`;
const foldedKey = (node: TreeNode) => `${node.type}/${node.name.toLowerCase()}`;

/**
 * Adds walked nodes to a folder's children. A walked node is matched only
 * against the children the folder had before: first by its exact name, else
 * by its name in any letter case when no walked node has that child's exact
 * name. Names that differ only in case are different files here, so both are
 * kept, and walking the same folder again adds nothing twice. Matched folders
 * merge their children; a matched file stays as it is. Nothing is removed or
 * reordered.
 */
export function mergeNodes(existing: readonly TreeNode[], walked: readonly TreeNode[]): TreeNode[] {
  const byExact = new Map<string, number>();
  const byFolded = new Map<string, number[]>();
  existing.forEach((node, index) => {
    if (!byExact.has(exactKey(node))) byExact.set(exactKey(node), index);
    const folded = byFolded.get(foldedKey(node));
    if (folded) folded.push(index);
    else byFolded.set(foldedKey(node), [index]);
  });
  const walkedExact = new Set(walked.map(exactKey));
  const claimed = new Set<number>();

  const merged = [...existing];
  let changed = false;
  for (const node of walked) {
    let index = byExact.get(exactKey(node));
    if (index === undefined) {
      index = byFolded
        .get(foldedKey(node))
        ?.find((candidate) => !claimed.has(candidate) && !walkedExact.has(exactKey(existing[candidate])));
    }
    if (index === undefined) {
      merged.push(node);
      changed = true;
      continue;
    }
    claimed.add(index);
    const found = merged[index];
    if (found.type === 'folder') {
      const children = found.children ?? [];
      const mergedChildren = mergeNodes(children, node.children ?? []);
      if (mergedChildren !== children) {
        merged[index] = { ...found, children: mergedChildren };
        changed = true;
      }
    }
  }
  // Nothing new: the very same list, so that callers can tell.
  return changed ? merged : (existing as TreeNode[]);
}

type MergeOutcome = 'merged' | 'missing';

/** Merges walked nodes into the folder with `id` in the newest tree, and applies `link` to it. */
function mergeInto(
  store: LibraryStore,
  id: string,
  walked: TreeNode[],
  link: (folder: TreeNode) => TreeNode,
): MergeOutcome {
  const tree = store.get().tree;
  const folder = findNodeById(tree, id);
  if (!folder || folder.type !== 'folder') return 'missing';
  const children = folder.children ?? [];
  const merged = mergeNodes(children, walked);
  const next = link({ ...folder, children: merged });
  // A walk that brings nothing new and a link that stays as it was leave the
  // library as it is stored; writing it all again would change nothing.
  const unchanged =
    merged === children &&
    Object.keys({ ...folder, ...next }).every(
      (key) => key === 'children' || folder[key as keyof TreeNode] === next[key as keyof TreeNode],
    );
  if (!unchanged) store.dispatch({ type: 'replace-tree', tree: updateNodeById(tree, id, () => next) });
  store.dispatch({ type: 'expand-folder', id });
  return 'merged';
}

export function folderImport(store: LibraryStore, list: ListFolder = listFolder) {
  const say = (text: string, kind: MessageKind) => tell(store, text, kind);
  const startProgress = () =>
    store.dispatch({ type: 'open-dialog', dialog: { kind: 'importing', progress: SCANNING } });
  const endProgress = () => store.dispatch({ type: 'close-dialog', kind: 'importing' });

  const chooseFolder = async () => {
    const selectedId = store.get().selection?.id ?? null;
    console.log('🔍 handleImportFolder called');
    console.log('🔍 selectedNodeId:', selectedId);
    if (selectedId === null) {
      say('Please select a folder first', 'notice');
      return;
    }
    if (selectedId === 'root') {
      say('Cannot import into the root folder', 'notice');
      return;
    }
    try {
      console.log('📂 Opening folder picker dialog...');
      const chosen = await invoke<string | null>('plugin:dialog|open', {
        directory: true,
        multiple: false,
        title: 'Select folder to import',
      });
      console.log('📂 Dialog result:', chosen);
      if (typeof chosen !== 'string' || chosen === '') {
        console.log('❌ User cancelled or no path selected');
        return;
      }
      console.log('✅ Selected folder:', chosen);
      store.dispatch({ type: 'open-dialog', dialog: { kind: 'import-options', sourcePath: chosen } });
    } catch (error) {
      console.error('❌ Error importing folder:', error);
      say(`Error importing folder: ${errorText(error)}`, 'error');
    }
  };

  const importFolder = async (recursive: boolean) => {
    const { dialogs, selection } = store.get();
    const targetId = selection?.id ?? null;
    if (dialogs.dialog?.kind !== 'import-options' || targetId === null) return;
    const { sourcePath } = dialogs.dialog;
    startProgress();
    try {
      const walked = await scanFolder(
        sourcePath,
        { recursive, taken: collectIds(store.get().tree), verbose: true },
        list,
      );
      console.log('📊 Import complete. Found', walked.length, 'nodes');
      if (walked.length === 0) {
        endProgress();
        say('No Markdown files found in the selected folder', 'notice');
        return;
      }
      const outcome = mergeInto(store, targetId, walked, (folder) => ({
        ...folder,
        sourcePath,
        isRecursive: recursive,
      }));
      endProgress();
      if (outcome === 'missing') {
        say('Folder not found', 'error');
        return;
      }
      say(`Successfully imported ${recursive ? 'recursively' : 'non-recursively'} from folder`, 'success');
    } catch (error) {
      console.error('❌ Error importing folder:', error);
      endProgress();
      say(`Error importing folder: ${errorText(error)}`, 'error');
    }
  };

  const refresh = async (folder: TreeNode) => {
    if (folder.id === 'root') {
      say('Cannot refresh import on the root folder', 'notice');
      return;
    }
    const sourcePath = folder.sourcePath;
    if (!sourcePath) {
      say('This folder has no source path to refresh from', 'notice');
      return;
    }
    console.log('🔄 Refreshing import from:', sourcePath, 'Recursive:', folder.isRecursive);
    startProgress();
    try {
      const recursive = folder.isRecursive !== false;
      const walked = await scanFolder(
        sourcePath,
        { recursive, taken: collectIds(store.get().tree), verbose: false },
        list,
      );
      console.log('📊 Refresh complete. Found', walked.length, 'nodes');
      if (walked.length === 0) {
        endProgress();
        say('No Markdown files found in the source folder', 'notice');
        return;
      }
      const outcome = mergeInto(store, folder.id, walked, (node) => node);
      endProgress();
      if (outcome === 'missing') {
        say('Folder not found', 'error');
        return;
      }
      say(`Successfully refreshed import from:\n${sourcePath}`, 'success');
    } catch (error) {
      console.error('❌ Error refreshing import:', error);
      endProgress();
      say(`Error refreshing import: ${errorText(error)}`, 'error');
    }
  };

  return {
    /** The toolbar's Import: asks for a disk folder, then how to import it. */
    chooseFolder: () => void chooseFolder(),
    /** Import Options' answer: walks the chosen folder into the selected one. */
    importFolder: (recursive: boolean) => void importFolder(recursive),
    refresh: (folder: TreeNode) => void refresh(folder),
    askUnlink(folder: TreeNode) {
      if (folder.id === 'root') {
        say('Cannot unlink source on the root folder', 'notice');
        return;
      }
      store.dispatch({ type: 'open-dialog', dialog: { kind: 'unlink', target: folder } });
    },
    unlink() {
      const open = store.get().dialogs.dialog;
      if (open?.kind !== 'unlink') return;
      const { target } = open;
      console.log('🔗 Unlinking source from folder:', target.name);
      store.dispatch({
        type: 'replace-tree',
        tree: updateNodeById(store.get().tree, target.id, (node) => {
          const { sourcePath: _dropped, ...rest } = node;
          return rest;
        }),
      });
      store.dispatch({ type: 'close-dialog', kind: 'unlink' });
      say(`Source link removed from "${target.name}"`, 'success');
    },
  };
}
