import type { SaveNotice } from '../library/persistence';
import { plainCause } from '../library/storeFailure';

function sentence(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

function wording(notice: SaveNotice): { heading: string; body: string } {
  const cause = plainCause(notice.failure);
  if (notice.mode === 'retrying') {
    return { heading: 'Changes are not saved yet.', body: `${sentence(cause)}. Quillane keeps trying.` };
  }
  if (notice.reason === 'held') {
    return {
      heading: 'Changes are not saved.',
      body: 'The library is open in Quillane in another session; this window only shows it.',
    };
  }
  return {
    heading: 'Changes are not saved.',
    body: `The library could not be loaded: ${cause}. Changes made now last until Quillane quits.`,
  };
}

/**
 * A strip under the title bar while changes to the library are not stored. It
 * takes no focus and covers nothing: the document stays readable below it.
 */
export function SaveNoticeBar({ notice }: { notice: SaveNotice | null }) {
  if (!notice) return null;
  const { heading, body } = wording(notice);
  const path = notice.failure.path;
  return (
    <div className="save-notice" role="status" title={notice.failure.detail}>
      <svg className="save-notice-icon" viewBox="0 0 24 24" aria-hidden="true">
        <path d="M12 9v4m0 3.5v.01M10.3 4.2 2.6 18a2 2 0 0 0 1.7 3h15.4a2 2 0 0 0 1.7-3L13.7 4.2a2 2 0 0 0-3.4 0Z" />
      </svg>
      <span className="save-notice-text">
        <strong>{heading}</strong> {body}
      </span>
      {path && (
        // Cut from the left, so the file's own name stays in view.
        <span className="save-notice-path">
          <bdi>{path}</bdi>
        </span>
      )}
    </div>
  );
}
