// The keyboard side of the page's modal dialogs: the focus moves into a
// dialog when it opens and Tab keeps it there, the dialog's own keys reach
// it wherever inside it the focus is, and the focus goes back where it was
// when the dialog closes. Only the topmost of the open dialogs listens.

import { useEffect, useRef, type RefObject } from 'react';

/** How high a dialog lies: the page's dialogs, the About box. */
export const DialogLayer = { page: 0, about: 1 } as const;
export type DialogLayer = (typeof DialogLayer)[keyof typeof DialogLayer];

export interface DialogKeys {
  onEscape?: () => void;
  onEnter?: () => void;
}

const FOCUSABLE =
  'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), a[href], [tabindex]:not([tabindex="-1"])';

/**
 * Which of `count` controls Tab (or Shift+Tab, `backwards`) moves to from
 * the one at `current`; -1 for a focus outside them. It wraps around at both
 * ends and never leaves the dialog; with no control it stays on the box (-1).
 */
export function focusAfterTab(count: number, current: number, backwards: boolean): number {
  if (count === 0) return -1;
  if (current < 0) return backwards ? count - 1 : 0;
  return (current + (backwards ? count - 1 : 1)) % count;
}

interface OpenDialog {
  layer: DialogLayer;
  order: number;
}

const open = new Set<OpenDialog>();
let opened = 0;

function isTopmost(dialog: OpenDialog): boolean {
  for (const other of open) {
    if (other.layer > dialog.layer || (other.layer === dialog.layer && other.order > dialog.order)) return false;
  }
  return true;
}

/**
 * Makes the dialog box in `box` modal for the keyboard while it is mounted.
 * The control marked `data-initial-focus`, else the first one, else the box
 * takes the focus on opening, unless a control inside it (a field with
 * autofocus) already has it.
 */
export function useModalDialog(box: RefObject<HTMLElement | null>, layer: DialogLayer, keys: DialogKeys = {}) {
  const latestKeys = useRef(keys);
  latestKeys.current = keys;
  // Taken at the first render, before a field of the dialog takes the focus.
  const before = useRef<Element | null>(null);
  if (before.current === null) before.current = document.activeElement;

  useEffect(() => {
    const element = box.current;
    if (!element) return;
    const self: OpenDialog = { layer, order: ++opened };
    open.add(self);
    const controls = () => Array.from(element.querySelectorAll<HTMLElement>(FOCUSABLE));

    if (!element.contains(document.activeElement)) {
      const first = element.querySelector<HTMLElement>('[data-initial-focus]') ?? controls()[0] ?? element;
      first.focus();
    }

    const onKey = (e: KeyboardEvent) => {
      if (!isTopmost(self)) return;
      if (e.key === 'Tab') {
        e.preventDefault();
        const list = controls();
        const next = focusAfterTab(list.length, list.indexOf(document.activeElement as HTMLElement), e.shiftKey);
        (next < 0 ? element : list[next]).focus();
        return;
      }
      const action =
        e.key === 'Escape' ? latestKeys.current.onEscape : e.key === 'Enter' ? latestKeys.current.onEnter : undefined;
      if (!action) return;
      e.preventDefault();
      e.stopPropagation();
      action();
    };
    // Captured at the document, so that a key reaches the dialog wherever the
    // focus went (the overlay, a click beside the box) and nothing behind it.
    document.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('keydown', onKey, true);
      open.delete(self);
      // After the event that closed the dialog is over: an Enter that closed
      // it would otherwise go on to press the button that gets the focus back.
      // A box still in the page was not closed: the development double mount
      // runs this and the effect again, and the focus stays where it is.
      const back = before.current;
      setTimeout(() => {
        if (element.isConnected) return;
        const focus = document.activeElement;
        const lost = !focus || focus === document.body || !focus.isConnected;
        if (lost && back instanceof HTMLElement && back.isConnected) back.focus();
      }, 0);
    };
  }, [box, layer]);
}
