import { useCallback, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { flushSync } from 'react-dom';
import { READ_SUPERSEDED, readTextFile } from '../native';
import type { TreeNode } from '../types';
import type { ArrivingText } from './documentRender';

/** What came of reading a chosen document. */
export type ReadOutcome =
  | { kind: 'read'; text: string }
  | { kind: 'failed'; error: unknown }
  /** A newer choice ended the read; it has the view. */
  | { kind: 'superseded' };

/** One choice of a document to show; only the newest choice shows anything. */
export interface DocumentChoice {
  /** Whether no newer choice has been made since. */
  current(): boolean;
  /** Shows `next` while this choice is the newest. */
  show(next: SetStateAction<TreeNode | null>): void;
  /**
   * Reads the file at `path` for `shown`: a large file's start is shown at
   * once as `shown` with the start as its text, and a newer choice ends the
   * read. The whole text is left to the caller to show.
   */
  read(path: string, shown: TreeNode): Promise<ReadOutcome>;
  /** Puts back what was shown when this choice was made, if its own start is still shown. */
  restore(shown: TreeNode): void;
}

export interface ShownDocument {
  /** The shown document (the page's `selectedFile`), with its text in `content`. */
  file: TreeNode | null;
  /** While a large document is read: its start, shown as `file`'s text, with the promise of the whole. */
  arriving: ArrivingText | null;
  /** Shows another document (or none), ending the arriving text of the one before; a read under way goes on. */
  setFile: Dispatch<SetStateAction<TreeNode | null>>;
  /** Makes a new choice: every read of an earlier one ends. */
  choose(): DocumentChoice;
}

/**
 * The one owner of the shown document. Every way to show one (the tree,
 * Recent Files, a document from outside, a drop) makes a choice here, so
 * that each gets the early start of a large file and ends the read of the
 * one before. Reads finish in any order; only the newest choice shows what
 * it read, so the last choice of the user is what stays.
 */
export function useShownDocument(): ShownDocument {
  const [file, setShownFile] = useState<TreeNode | null>(null);
  const [arriving, setArriving] = useState<ArrivingText | null>(null);
  const newest = useRef(0);
  const shownNow = useRef(file);
  shownNow.current = file;

  const setFile = useCallback<Dispatch<SetStateAction<TreeNode | null>>>((next) => {
    setArriving(null);
    setShownFile(next);
  }, []);

  const choose = useCallback((): DocumentChoice => {
    const ticket = ++newest.current;
    const before = shownNow.current;
    const current = () => newest.current === ticket;
    return {
      current,
      show(next) {
        if (current()) setFile(next);
      },
      async read(path, shown) {
        const reading = readTextFile(path, {
          // Rendered at once rather than in a later task: the opening is
          // what the user waits for.
          onStart: (start) => {
            if (!current()) return;
            flushSync(() => {
              setShownFile({ ...shown, content: start });
              setArriving({ start, whole: reading });
            });
          },
          wanted: current,
        });
        try {
          return { kind: 'read', text: await reading };
        } catch (error) {
          return error === READ_SUPERSEDED ? { kind: 'superseded' } : { kind: 'failed', error };
        }
      },
      restore(shown) {
        if (current()) setFile((now) => (now?.id === shown.id ? before : now));
      },
    };
  }, [setFile]);

  return { file, arriving, setFile, choose };
}
