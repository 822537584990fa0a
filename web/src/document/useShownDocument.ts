import { useCallback, useRef, type SetStateAction } from 'react';
import { flushSync } from 'react-dom';
import { READ_SUPERSEDED, readTextParts } from '../native';
import type { TreeNode } from '../types';
import type { ArrivingText } from './documentRender';
import { documentText, type DocumentText } from './documentText';

/**
 * The shown document: its file as the library or Recent Files names it, with
 * its text in `content` (a large file's as the parts it was read in).
 */
export interface ShownFile extends Omit<TreeNode, 'content' | 'children'> {
  content?: DocumentText;
}

/** What came of reading a chosen document. */
export type ReadOutcome =
  | { kind: 'read'; text: DocumentText }
  | { kind: 'failed'; error: unknown }
  /** A newer choice ended the read; it has the view. */
  | { kind: 'superseded' };

/** One choice of a document to show; only the newest choice shows anything. */
export interface DocumentChoice {
  /** Whether no newer choice has been made since. */
  current(): boolean;
  /** Shows `next` while this choice is the newest. */
  show(next: SetStateAction<ShownFile | null>): void;
  /**
   * Reads the file at `path` for `shown`: a large file's start is shown at
   * once as `shown` with the start as its text, and a newer choice ends the
   * read. The caller shows the whole text, with showWhole.
   */
  read(path: string, shown: ShownFile): Promise<ReadOutcome>;
  /**
   * Shows `document`, as its owner knows it now, with the whole text read
   * for it; not once its start has been shown and then taken away (removed,
   * or the page cleared). Returns what it showed.
   */
  showWhole(document: ShownFile, text: DocumentText): ShownFile | null;
  /**
   * Puts back what was shown when this choice was made, as the library has
   * it now (renamed, or nothing once removed), if this choice's own start is
   * still shown.
   */
  restore(shown: ShownFile): void;
}

/** Where the shown document is kept: the page's store. */
export interface ShownDocumentHolder {
  /** The shown document, with its text in `content`. */
  shown(): ShownFile | null;
  /**
   * Shows another document (or none), ending the arriving text of the one
   * before; `arriving` is a large document's start, shown as its text, with
   * the promise of the whole.
   */
  show(document: ShownFile | null, arriving?: ArrivingText): void;
  /** The name the library gives its node `id` now, or null when it holds no such node. */
  libraryName(id: string): string | null;
}

export interface ShownDocument {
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
export function useShownDocument(holder: ShownDocumentHolder): ShownDocument {
  const newest = useRef(0);

  const choose = useCallback((): DocumentChoice => {
    const setFile = (next: SetStateAction<ShownFile | null>) =>
      holder.show(typeof next === 'function' ? next(holder.shown()) : next);
    const ticket = ++newest.current;
    const before = holder.shown();
    // A library document may be renamed or removed while another is read.
    const beforeInLibrary = before !== null && holder.libraryName(before.id) !== null;
    const beforeNow = (): ShownFile | null => {
      if (before === null || !beforeInLibrary) return before;
      const name = holder.libraryName(before.id);
      if (name === null) return null;
      return name === before.name ? before : { ...before, name };
    };
    const current = () => newest.current === ticket;
    let startShown = false;
    return {
      current,
      show(next) {
        if (current()) setFile(next);
      },
      async read(path, shown) {
        const reading = readTextParts(path, {
          // Rendered at once rather than in a later task: the opening is
          // what the user waits for.
          onStart: (start) => {
            if (!current()) return;
            startShown = true;
            flushSync(() => holder.show({ ...shown, content: start }, { start, whole: reading }));
          },
          wanted: current,
        }).then(documentText);
        try {
          return { kind: 'read', text: await reading };
        } catch (error) {
          return error === READ_SUPERSEDED ? { kind: 'superseded' } : { kind: 'failed', error };
        }
      },
      showWhole(document, text) {
        if (!current() || (startShown && holder.shown()?.id !== document.id)) return null;
        const whole = { ...document, content: text };
        holder.show(whole);
        return whole;
      },
      restore(shown) {
        if (current()) setFile((now) => (now?.id === shown.id ? beforeNow() : now));
      },
    };
  }, [holder]);

  return { choose };
}
