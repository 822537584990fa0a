import { Fragment, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { invoke } from '../bridge';
import type { ArrivingText, RenderJob, RenderProgress } from '../document/documentRender';
import type { DocumentText } from '../document/documentText';
import { loadRendering, loadedRendering } from '../document/loadRendering';
import { SourceView } from './SourceView';

export interface DocumentViewProps {
  content?: DocumentText;
  fileName?: string;
  isSourceMode?: boolean;
  /**
   * Given while the document is still being read: `content` is then its
   * start, and the whole follows as `content` once read. The rendered form
   * shows the opening at once and goes on with the whole, without starting
   * over.
   */
  arriving?: ArrivingText;
}

/** The render under way in the rendered block, and the text it shows. */
interface Rendering {
  job: RenderJob;
  body: HTMLElement;
  arriving: ArrivingText | null;
  /** The whole text, once the job has it. */
  text: DocumentText | null;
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

function progressText({ converted, total }: RenderProgress): string {
  if (total === null || total === 0) return 'Preparing the document…';
  return `Preparing the document: ${Math.floor((100 * converted) / total)} % converted`;
}

export function DocumentView({ content, fileName, isSourceMode = false, arriving }: DocumentViewProps) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const bodyRef = useRef<HTMLDivElement>(null);
  // Why the text held here could not be rendered; kept with that text, so a
  // new document is always tried afresh.
  const [refused, setRefused] = useState<{ content: DocumentText; reason: string } | null>(null);
  const hasContent = content !== undefined && content !== '';
  const refusal = hasContent && refused?.content === content ? refused.reason : null;
  const showsRendered = hasContent && !isSourceMode && refusal === null;
  const arrivingNow = arriving !== undefined && arriving.start === content ? arriving : null;

  console.log('Quillane props:', { fileName, hasContent });

  // Setting the scroll position lays the page out at once. A new view is at
  // the top already, so only a change of document resets it: the first render
  // must not lay out the whole page before the start-up effects have run.
  // The whole text arriving after its start is the same document. The reset
  // comes before the new document goes in (layout effects run in order), so
  // that it lays out the page as it was rather than the new opening; that is
  // laid out once, for the frame that shows it.
  const scrolledFor = useRef({ content, fileName });
  const lastArrived = useRef<{ start: string; whole: DocumentText | null } | null>(null);
  useLayoutEffect(() => {
    const before = scrolledFor.current;
    scrolledFor.current = { content, fileName };
    if (before.content === content && before.fileName === fileName) return;
    const arrived = lastArrived.current;
    if (arrived && before.fileName === fileName && arrived.start === before.content && arrived.whole === content)
      return;
    if (scrollRef.current) scrollRef.current.scrollTop = 0;
  }, [content, fileName]);
  useEffect(() => {
    if (!arrivingNow) return;
    const arrived = { start: arrivingNow.start, whole: null as DocumentText | null };
    lastArrived.current = arrived;
    arrivingNow.whole.then(
      (text) => (arrived.whole = text),
      () => undefined,
    );
  }, [arrivingNow]);

  // The rendered document is built per text and moved into the page as nodes;
  // React never holds a second copy of it as a string. A newer text, a switch
  // to source or leaving the view cancels the render under way; the whole
  // text of a document whose start it was given is no newer text.
  const rendering = useRef<Rendering | null>(null);
  const [renderer, setRenderer] = useState(loadedRendering);
  // How far a slow document's conversion has come, with the job it is of.
  const [progress, setProgress] = useState<{ job: RenderJob; state: RenderProgress } | null>(null);
  useLayoutEffect(() => {
    const body = bodyRef.current;
    const scroller = scrollRef.current;
    const current = rendering.current;
    if (!showsRendered || !body || !scroller || content === undefined) {
      current?.job.cancel();
      rendering.current = null;
      return;
    }
    // The rendering may have loaded since this view was first rendered (it
    // is, at start-up, before the chunk): taken as it is, the document goes
    // in now rather than after one more render of the view.
    const rendererNow = renderer ?? loadedRendering();
    if (!rendererNow) {
      // A document shown before the page has loaded its rendering: this runs
      // again once it has.
      loadRendering().then(setRenderer, (error: unknown) =>
        console.error('Error loading the document rendering:', error),
      );
      return;
    }
    if (current?.body === body && (arrivingNow ? current.arriving === arrivingNow : current.text === content)) return;
    current?.job.cancel();
    const job: RenderJob = rendererNow.renderDocument(body, arrivingNow ?? content, scroller, (state) =>
      setProgress((shown) => (state !== null ? { job, state } : shown?.job === job ? null : shown)),
    );
    const started: Rendering = { job, body, arriving: arrivingNow, text: arrivingNow ? null : content };
    rendering.current = started;
    arrivingNow?.whole.then(
      (text) => (started.text = text),
      () => undefined,
    );
    job.done.then(
      (outcome) => {
        if (outcome.kind === 'too-complex' && started.text !== null)
          setRefused({ content: started.text, reason: outcome.reason });
      },
      (error: unknown) => console.error('Error parsing markdown:', error),
    );
  }, [showsRendered, content, arrivingNow, renderer]);
  useLayoutEffect(
    () => () => {
      rendering.current?.job.cancel();
      rendering.current = null;
    },
    [],
  );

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
            <SourceView text={content} />
          </Fragment>
        ) : (
          <Fragment key="rendered">
            <div className="markdown-body" ref={bodyRef} />
            {progress !== null && (
              <p className="render-progress" role="status">
                {progressText(progress.state)}
              </p>
            )}
          </Fragment>
        )}
      </div>
    </div>
  );
}
