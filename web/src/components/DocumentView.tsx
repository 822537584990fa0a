import { useEffect, useLayoutEffect, useRef } from 'react';
import { invoke } from '../bridge';
import { renderMarkdown } from '../library/markdown';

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
  const hasContent = content !== undefined && content !== '';
  const showsRendered = hasContent && !isSourceMode;

  console.log('Quillane props:', { fileName, hasContent });

  // The rendered document is built once per text and moved into the page as
  // nodes; React never holds a second copy of it as a string.
  useLayoutEffect(() => {
    const body = bodyRef.current;
    if (!showsRendered || !body || content === undefined) return;
    body.replaceChildren(renderMarkdown(content));
  }, [showsRendered, content]);

  useEffect(() => {
    if (scrollRef.current) scrollRef.current.scrollTop = 0;
  }, [content, fileName]);

  useEffect(() => {
    const container = scrollRef.current;
    if (!container) return;
    container.addEventListener('click', handleLinkClick);
    return () => container.removeEventListener('click', handleLinkClick);
  }, [content]);

  return (
    <div className="quillane">
      <div className="markdown-content" ref={scrollRef}>
        {!hasContent ? (
          <div className="no-content">
            <h3>Select a file to view</h3>
            <p>Choose a markdown file from the tree to see its content here.</p>
          </div>
        ) : isSourceMode ? (
          <pre className="markdown-source">
            <code>{content}</code>
          </pre>
        ) : (
          <div className="markdown-body" ref={bodyRef} />
        )}
      </div>
    </div>
  );
}
