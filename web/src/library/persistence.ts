// Loading the library and Recent Files at start, and writing every later
// change of them back to the database.
//
// Interface (used by useLibrary, over the page's store):
//
//   const { loadLibrary, librarySettled, deleteRecentFile, saveNotice } = useLibraryPersistence({
//     treeData, recentFiles, setTreeData, setRecentFiles, showMessage,
//   });
//
//   loadLibrary(): Promise<void>
//     Loads the stored tree (writing the default tree when there is none) and the
//     50 newest Recent Files entries into the state. Runs once per page: later
//     calls return the first call's promise. Never rejects; a failure leaves the
//     default tree, is logged, and is told to the user once through showMessage
//     with its cause and the file's path, and nothing at all is written to the
//     database for the rest of the run.
//   librarySettled: boolean
//     True once loadLibrary has finished, whether it succeeded or not.
//   deleteRecentFile(path): Promise<void>
//     Deletes the path's Recent Files row, in order with the save passes. Rejects
//     with the error text. The entry does not come back through a later save
//     pass of a list that still holds it; opening the file again brings it back.
//   saveNotice: SaveNotice | null
//     Why changes are not stored, while they are not: a pass failed and is
//     being tried again ('retrying'), or nothing is written in this run
//     ('not-saving': the load failed, or another Quillane owns the library).
//
// The hook writes on its own: a tree save pass after every change of treeData,
// a recent save pass after every change of recentFiles, both only once the
// load has succeeded. All writes go through one queue, so they never overlap
// and the newest state is what the tables end up holding; a pass whose list
// has been replaced by a newer one before its turn is skipped. A failed pass
// keeps the whole state in memory and is run again with the newest list: at
// the next change, and on its own after a pause that grows with each failure.
//
// The shell is told whether changes are waiting (set_save_state: "saved",
// "saving" or "unsaved"), so that closing the window can let a pass finish
// and ask before changes are lost.

import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText, invoke } from '../bridge';
import { defaultTree, type MessageKind, type RecentFile, type TreeNode } from '../types';
import { plainCause, readStoreFailure, type StoreFailure } from './storeFailure';

export interface LibraryPersistenceOptions {
  treeData: TreeNode[];
  recentFiles: RecentFile[];
  setTreeData: (tree: TreeNode[]) => void;
  setRecentFiles: (recent: RecentFile[]) => void;
  showMessage: (text: string, kind: MessageKind) => void;
  /** Pause before the given retry (1 for the first), in milliseconds. */
  retryDelay?: (attempt: number) => number;
  /**
   * What the first pass of each list waits for: those lists are what the
   * database holds already, so their pass may wait for the page to be quiet.
   * A change made meanwhile is written at once. Immediate by default.
   */
  firstPassesAfter?: () => Promise<void>;
}

export type SaveNotice =
  | { mode: 'retrying'; failure: StoreFailure }
  | { mode: 'not-saving'; reason: 'load-failed' | 'held'; failure: StoreFailure };

export interface LibraryPersistence {
  loadLibrary: () => Promise<void>;
  librarySettled: boolean;
  deleteRecentFile: (path: string) => Promise<void>;
  saveNotice: SaveNotice | null;
}

export function loadFailedMessage(failure: StoreFailure): string {
  const where = failure.path ? ` (${failure.path})` : '';
  return (
    `The library could not be loaded: ${plainCause(failure)}${where}. ` +
    'The file is left as it is; changes you make to the library will not be saved until Quillane is started again.'
  );
}

export const NOT_SAVING_TEXT = 'the library is not being saved in this run';

/** One, two, four ... seconds, then every half minute. */
export function defaultRetryDelay(attempt: number): number {
  return Math.min(1000 * 2 ** (attempt - 1), 30_000);
}

const loadDatabase = () => import('../db');

type LoadState = 'pending' | 'loaded' | 'failed';
type SaveState = 'saved' | 'saving' | 'unsaved';

/** Runs tasks one after another in the order they were added, whatever their outcome. */
function createWriteQueue() {
  let tail: Promise<unknown> = Promise.resolve();
  return function enqueue<T>(task: () => Promise<T>): Promise<T> {
    const run = tail.then(task);
    tail = run.catch(() => undefined);
    return run;
  };
}

export function useLibraryPersistence({
  treeData,
  recentFiles,
  setTreeData,
  setRecentFiles,
  showMessage,
  retryDelay = defaultRetryDelay,
  firstPassesAfter,
}: LibraryPersistenceOptions): LibraryPersistence {
  const [loadState, setLoadState] = useState<LoadState>('pending');
  const [saveNotice, setSaveNotice] = useState<SaveNotice | null>(null);
  const enqueue = useRef(createWriteQueue()).current;
  const loadRun = useRef<Promise<void> | null>(null);
  // The newest list handed to the queue; an older pass that finds it replaced
  // leaves the writing to the pass queued behind it.
  const queuedTree = useRef<TreeNode[] | null>(null);
  const queuedRecent = useRef<RecentFile[] | null>(null);
  // Which lists hold changes not yet stored, and the passes queued or running.
  const unstored = useRef({ tree: false, recent: false });
  const running = useRef(0);
  const failing = useRef(false);
  // Set once nothing may be written any more in this run.
  const stopped = useRef(false);
  const retry = useRef<{ timer: ReturnType<typeof setTimeout> | null; attempt: number }>({ timer: null, attempt: 0 });
  const reported = useRef<SaveState>('saved');
  // Path -> time of its deletion. A list built before the deletion may still be
  // saved after it; its entry for the path must not recreate the row.
  const deletedAt = useRef(new Map<string, number>());
  const showMessageRef = useRef(showMessage);
  showMessageRef.current = showMessage;
  const retryDelayRef = useRef(retryDelay);
  retryDelayRef.current = retryDelay;
  const firstPassesAfterRef = useRef(firstPassesAfter);
  firstPassesAfterRef.current = firstPassesAfter;
  const unmounted = useRef(false);
  // The lists as loaded: the database holds them already, so writing them
  // back may wait for the page to be quiet. Any other list is written at once.
  const loaded = useRef<{ tree: TreeNode[] | null; recent: RecentFile[] | null }>({ tree: null, recent: null });
  const firstPass = useCallback((which: 'tree' | 'recent', list: TreeNode[] | RecentFile[]) => {
    const queued = () => (which === 'tree' ? queuedTree.current : queuedRecent.current);
    const wait = firstPassesAfterRef.current;
    if (!wait || loaded.current[which] !== list) return runPass.current(which);
    void wait().then(() => {
      if (queued() === list && !unmounted.current) runPass.current(which);
    });
  }, []);

  const report = useCallback(() => {
    const waiting = unstored.current.tree || unstored.current.recent || running.current > 0;
    const state: SaveState = stopped.current || !waiting ? 'saved' : failing.current ? 'unsaved' : 'saving';
    if (state === reported.current) return;
    reported.current = state;
    invoke('set_save_state', { state }).catch((error) => console.error('❌ Error reporting the save state:', error));
  }, []);

  useEffect(() => {
    unmounted.current = false;
    const retrying = retry.current;
    return () => {
      unmounted.current = true;
      if (retrying.timer) clearTimeout(retrying.timer);
    };
  }, []);

  // Runs a pass through the queue; its outcome decides the notice and whether
  // another try is planned.
  const runPass = useRef<(which: 'tree' | 'recent') => void>(() => undefined);
  runPass.current = (which) => {
    if (stopped.current) return;
    const list = which === 'tree' ? queuedTree.current : queuedRecent.current;
    if (!list) return;
    unstored.current[which] = true;
    running.current += 1;
    report();
    void enqueue(async () => {
      const current = which === 'tree' ? queuedTree.current : queuedRecent.current;
      if (current !== list || stopped.current) return;
      try {
        const db = await loadDatabase();
        if (which === 'tree') {
          await db.replaceTree(list as TreeNode[]);
          console.log('✅ Tree data saved to database');
        } else {
          const deleted = deletedAt.current;
          await db.addRecentFiles(
            (list as RecentFile[]).filter((file) => !((deleted.get(file.filePath) ?? -Infinity) >= file.timestamp)),
          );
          console.log('✅ Recent files saved to database');
        }
        if ((which === 'tree' ? queuedTree.current : queuedRecent.current) === list) unstored.current[which] = false;
        if (!unstored.current.tree && !unstored.current.recent) {
          failing.current = false;
          retry.current.attempt = 0;
          if (retry.current.timer) clearTimeout(retry.current.timer);
          retry.current.timer = null;
          setSaveNotice(null);
        }
      } catch (error) {
        console.error(which === 'tree' ? '❌ Error saving tree data:' : '❌ Error saving recent files:', error);
        const failure = readStoreFailure(error);
        if (failure.kind === 'held') {
          // Another Quillane owns the library: this one only shows it.
          stopped.current = true;
          setSaveNotice({ mode: 'not-saving', reason: 'held', failure });
          return;
        }
        failing.current = true;
        setSaveNotice({ mode: 'retrying', failure });
        if (!retry.current.timer) {
          retry.current.attempt += 1;
          retry.current.timer = setTimeout(() => {
            retry.current.timer = null;
            if (unstored.current.tree) runPass.current('tree');
            if (unstored.current.recent) runPass.current('recent');
          }, retryDelayRef.current(retry.current.attempt));
        }
      } finally {
        running.current -= 1;
        report();
      }
    });
  };

  const loadLibrary = useCallback(() => {
    loadRun.current ??= (async () => {
      try {
        const db = await loadDatabase();
        await db.initDatabase();
        console.log('✅ Database initialized');
        const nodes = await db.loadTreeNodes();
        if (nodes.length > 0) {
          loaded.current.tree = nodes;
          setTreeData(nodes);
          console.log('✅ Tree data loaded from database');
        } else {
          const tree = defaultTree();
          setTreeData(tree);
          // A failure here is one of writing, not of loading: the tree pass
          // that the new tree starts meets it again and keeps trying.
          try {
            await enqueue(async () => {
              for (const [index, node] of tree.entries()) await db.saveTreeNode(node, null, index);
            });
            loaded.current.tree = tree;
            console.log('✅ Initial tree data saved to database');
          } catch (error) {
            console.error('❌ Error saving the initial tree:', error);
          }
        }
        const recent = await db.loadRecentFiles();
        loaded.current.recent = recent;
        setRecentFiles(recent);
        console.log('✅ Recent files loaded from database');
        setLoadState('loaded');
      } catch (error) {
        console.error('❌ Error loading from database:', error);
        const failure = readStoreFailure(error);
        stopped.current = true;
        setTreeData(defaultTree());
        setLoadState('failed');
        setSaveNotice({ mode: 'not-saving', reason: 'load-failed', failure });
        try {
          showMessageRef.current(loadFailedMessage(failure), 'error');
        } catch (messageError) {
          console.error('❌ Error showing the load failure:', messageError);
        }
      }
    })();
    return loadRun.current;
  }, [enqueue, setTreeData, setRecentFiles]);

  // Nothing is written before the load has succeeded: an earlier pass would
  // replace the stored library with whatever the page held before it arrived,
  // and after a failed load the file must stay exactly as it was.
  useEffect(() => {
    if (loadState !== 'loaded' || treeData.length === 0 || queuedTree.current === treeData) return;
    const first = queuedTree.current === null;
    queuedTree.current = treeData;
    if (first) firstPass('tree', treeData);
    else runPass.current('tree');
  }, [treeData, loadState, firstPass]);

  useEffect(() => {
    if (loadState !== 'loaded' || queuedRecent.current === recentFiles) return;
    const first = queuedRecent.current === null;
    queuedRecent.current = recentFiles;
    if (first) firstPass('recent', recentFiles);
    else runPass.current('recent');
  }, [recentFiles, loadState, firstPass]);

  const deleteRecentFile = useCallback(
    (path: string) => {
      if (stopped.current) return Promise.reject(NOT_SAVING_TEXT);
      const at = Date.now();
      deletedAt.current.set(path, at);
      return enqueue(async () => {
        try {
          if (stopped.current) throw NOT_SAVING_TEXT;
          const db = await loadDatabase();
          await db.deleteRecentFile(path);
        } catch (error) {
          // The row is still there, so later passes may write the entry again.
          if (deletedAt.current.get(path) === at) deletedAt.current.delete(path);
          throw errorText(error);
        }
      });
    },
    [enqueue],
  );

  return { loadLibrary, librarySettled: loadState !== 'pending', deleteRecentFile, saveNotice };
}
