import { Fragment, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { invoke } from '../bridge';
import { renderDocument } from '../library/documentRender';

export interface DocumentViewProps {
  content?: string;
  fileName?: string;
  isSourceMode?: boolean;
}

// A link never navigates the page: the desktop opens what it can (web, mail and
// phone links), and whatever it refuses goes to window.open, which the shell
// keeps from opening a window of its own.
function openLink(href: string): Promise<void> {
  console.log('Opening link in browser:', href);
  return invoke<void>('plugin:shell|open', { path: href }).then(
    () => undefined,
    (error: unknown) => {
      console.error('Opening the link through the shell failed, using window.open instead:', error);
      window.open(href, '_blank', 'noopener,noreferrer');
    },
  );
}

function handleLinkClick(event: MouseEvent) {
  const target = event.target;
  const start = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  const anchor = start?.closest('a');
  const href = anchor?.getAttribute('href');
  if (!href) return;
  event.preventDefault();
  event.stopPropagation();
  void openLink(href);
}

export function DocumentView({ content, fileName, isSourceMode = false }: DocumentViewProps) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const bodyRef = useRef<HTMLDivElement>(null);
  // Why the text held here could not be rendered; kept with that text, so a
  // new document is always tried afresh.
  const [refused, setRefused] = useState<{ content: string; reason: string } | null>(null);
  const hasContent = content !== undefined && content !== '';
  const refusal = hasContent && refused?.content === content ? refused.reason : null;
  const showsRendered = hasContent && !isSourceMode && refusal === null;

  console.log('Quillane props:', { fileName, hasContent });

  // The rendered document is built per text and moved into the page as nodes;
  // React never holds a second copy of it as a string. A newer text, a switch
  // to source or leaving the view cancels the render under way.
  useLayoutEffect(() => {
    const body = bodyRef.current;
    const scroller = scrollRef.current;
    if (!showsRendered || !body || !scroller || content === undefined) return;
    const job = renderDocument(body, content, scroller);
    job.done.then(
      (outcome) => {
        if (outcome.kind === 'too-complex') setRefused({ content, reason: outcome.reason });
      },
      (error: unknown) => console.error('Error parsing markdown:', error),
    );
    return () => job.cancel();
  }, [showsRendered, content]);

  // Setting the scroll position lays the page out at once. A new view is at
  // the top already, so only a change of document resets it: the first render
  // must not lay out the whole page before the start-up effects have run.
  const scrolledFor = useRef({ content, fileName });
  useEffect(() => {
    if (scrolledFor.current.content === content && scrolledFor.current.fileName === fileName) return;
    scrolledFor.current = { content, fileName };
    if (scrollRef.current) scrollRef.current.scrollTop = 0;
  }, [content, fileName]);

  useEffect(() => {
    const container = scrollRef.current;
    if (!container) return;
    container.addEventListener('click', handleLinkClick);
    return () => container.removeEventListener('click', handleLinkClick);
  }, [content]);

  // Each form has its own key: the rendered block is filled outside React, and
  // an element React reused for another form would keep those nodes.
  return (
    <div className="quillane">
      <div className="markdown-content" ref={scrollRef}>
        {!hasContent ? (
          <div className="no-content" key="empty">
            <h3>Select a file to view</h3>
            <p>Choose a markdown file from the tree to see its content here.</p>
          </div>
        ) : isSourceMode || refusal !== null ? (
          <Fragment key="source">
            {refusal !== null && !isSourceMode && (
              <p className="render-notice" role="note">
                This document is too complex to show rendered ({refusal}); showing its source.
              </p>
            )}
            <pre className="markdown-source">
              <code>{content}</code>
            </pre>
          </Fragment>
        ) : (
          <div className="markdown-body" key="rendered" ref={bodyRef} />
        )}
      </div>
    </div>
  );
}
