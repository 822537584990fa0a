import { useLayoutEffect, useRef } from 'react';
import type { DocumentText } from '../document/documentText';
import { SourceWindow } from '../document/sourceWindow';

export interface SourceViewProps {
  /** The document's text, shown as it is: never parsed as markup. */
  text: DocumentText;
}

/**
 * A document's text as read from disk, in the source view's block, inside
 * the document view's scroll container. The text is put in outside React,
 * only near the view (see SourceWindow); the document view decides when the
 * view goes back to the top.
 */
export function SourceView({ text }: SourceViewProps) {
  const codeRef = useRef<HTMLElement>(null);
  const shown = useRef<SourceWindow | null>(null);
  useLayoutEffect(() => {
    const code = codeRef.current!;
    // The container's own ref is set after this child's effects have run.
    const scroller = code.closest<HTMLElement>('.markdown-content') ?? code.parentElement!;
    const view = new SourceWindow(code, scroller);
    shown.current = view;
    return () => {
      view.dispose();
      shown.current = null;
    };
  }, []);
  useLayoutEffect(() => shown.current?.show(text), [text]);
  return (
    <pre className="markdown-source">
      <code ref={codeRef} />
    </pre>
  );
}
