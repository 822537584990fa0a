// Loading the library and Recent Files at start, and writing every later
// change of them back to the database.
//
// Interface (used by App):
//
//   const { loadLibrary, librarySettled, deleteRecentFile } = useLibraryPersistence({
//     treeData, recentFiles, setTreeData, setRecentFiles, showMessage,
//   });
//
//   loadLibrary(): Promise<void>
//     Loads the stored tree (writing the default tree when there is none) and the
//     50 newest Recent Files entries into the state. Runs once per page: later
//     calls return the first call's promise. Never rejects; a failure leaves the
//     default tree, is logged, and is told to the user once through showMessage,
//     and no tree change is written for the rest of the run.
//   librarySettled: boolean
//     True once loadLibrary has finished, whether it succeeded or not.
//   deleteRecentFile(path): Promise<void>
//     Deletes the path's Recent Files row, in order with the save passes. Rejects
//     with the error text. The entry does not come back through a later save
//     pass of a list that still holds it; opening the file again brings it back.
//
// The hook writes on its own: a tree save pass after every change of treeData
// (only once the load has succeeded), a recent save pass after every change of
// recentFiles. All writes go through one queue, so they never overlap and the
// newest state is what the tables end up holding; a pass whose list has been
// replaced by a newer one before its turn is skipped.

import { useCallback, useEffect, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { errorText } from '../bridge';
import { defaultTree, type MessageKind, type RecentFile, type TreeNode } from '../types';

export interface LibraryPersistenceOptions {
  treeData: TreeNode[];
  recentFiles: RecentFile[];
  setTreeData: Dispatch<SetStateAction<TreeNode[]>>;
  setRecentFiles: Dispatch<SetStateAction<RecentFile[]>>;
  showMessage: (text: string, kind: MessageKind) => void;
}

export interface LibraryPersistence {
  loadLibrary: () => Promise<void>;
  librarySettled: boolean;
  deleteRecentFile: (path: string) => Promise<void>;
}

export const LOAD_FAILED_MESSAGE =
  'The library could not be loaded from its database. Changes you make to the library will not be saved until Quillane is started again.';

const loadDatabase = () => import('../db');

type LoadState = 'pending' | 'loaded' | 'failed';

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
}: LibraryPersistenceOptions): LibraryPersistence {
  const [loadState, setLoadState] = useState<LoadState>('pending');
  const enqueue = useRef(createWriteQueue()).current;
  const loadRun = useRef<Promise<void> | null>(null);
  // The newest list handed to the queue; an older pass that finds it replaced
  // leaves the writing to the pass queued behind it.
  const queuedTree = useRef<TreeNode[] | null>(null);
  const queuedRecent = useRef<RecentFile[] | null>(null);
  // Path -> time of its deletion. A list built before the deletion may still be
  // saved after it; its entry for the path must not recreate the row.
  const deletedAt = useRef(new Map<string, number>());
  const showMessageRef = useRef(showMessage);
  showMessageRef.current = showMessage;

  const loadLibrary = useCallback(() => {
    loadRun.current ??= (async () => {
      try {
        const db = await loadDatabase();
        await db.initDatabase();
        console.log('✅ Database initialized');
        const nodes = await db.loadTreeNodes();
        if (nodes.length > 0) {
          setTreeData(nodes);
          console.log('✅ Tree data loaded from database');
        } else {
          const tree = defaultTree();
          setTreeData(tree);
          await enqueue(async () => {
            for (const [index, node] of tree.entries()) await db.saveTreeNode(node, null, index);
          });
          console.log('✅ Initial tree data saved to database');
        }
        setRecentFiles(await db.loadRecentFiles());
        console.log('✅ Recent files loaded from database');
        setLoadState('loaded');
      } catch (error) {
        console.error('❌ Error loading from database:', error);
        setTreeData(defaultTree());
        setLoadState('failed');
        try {
          showMessageRef.current(LOAD_FAILED_MESSAGE, 'error');
        } catch (messageError) {
          console.error('❌ Error showing the load failure:', messageError);
        }
      }
    })();
    return loadRun.current;
  }, [enqueue, setTreeData, setRecentFiles]);

  // Nothing is written before the load has succeeded: an earlier pass would
  // replace the stored library with whatever the page held before it arrived.
  useEffect(() => {
    if (loadState !== 'loaded' || treeData.length === 0 || queuedTree.current === treeData) return;
    const tree = treeData;
    queuedTree.current = tree;
    void enqueue(async () => {
      if (queuedTree.current !== tree) return;
      try {
        const db = await loadDatabase();
        await db.replaceTree(tree);
        console.log('✅ Tree data saved to database');
      } catch (error) {
        console.error('❌ Error saving tree data:', error);
      }
    });
  }, [treeData, loadState, enqueue]);

  useEffect(() => {
    if (queuedRecent.current === recentFiles) return;
    const list = recentFiles;
    queuedRecent.current = list;
    void enqueue(async () => {
      if (queuedRecent.current !== list) return;
      try {
        const db = await loadDatabase();
        const deleted = deletedAt.current;
        await db.addRecentFiles(list.filter((file) => !((deleted.get(file.filePath) ?? -Infinity) >= file.timestamp)));
        console.log('✅ Recent files saved to database');
      } catch (error) {
        console.error('❌ Error saving recent files:', error);
      }
    });
  }, [recentFiles, enqueue]);

  const deleteRecentFile = useCallback(
    (path: string) => {
      const at = Date.now();
      deletedAt.current.set(path, at);
      return enqueue(async () => {
        try {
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

  return { loadLibrary, librarySettled: loadState !== 'pending', deleteRecentFile };
}
