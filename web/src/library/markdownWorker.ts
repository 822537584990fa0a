import { WARM_SAMPLE, convertInPieces } from './markdownChunks';
import { decodeInWorker } from './workerText';

// Lexes and converts a document away from the page's main thread, so that the
// page answers input while a large document is prepared. Each piece is sent
// as soon as it is converted: the page shows the start while the rest is
// converted, and never receives the whole HTML in one message. One document
// per worker: the page ends the worker when it no longer wants the answer.

/**
 * The text as UTF-8 parts (see encodeForWorker), handed over rather than
 * copied; or, for a worker started ahead of its document, a request to
 * convert a sample first, which answers nothing.
 */
export type ChunkRequest = { parts: Uint8Array[]; firstSize: number } | { warm: true };
/** A piece of HTML, then one of: every piece sent, the document refused, a failure. */
export type ChunkMessage = { piece: string; source: number } | { finished: true } | { tooComplex: string } | { error: string };

self.onmessage = (event: MessageEvent<ChunkRequest>) => {
  const request = event.data;
  if ('warm' in request) {
    try {
      convertInPieces(WARM_SAMPLE, () => {});
    } catch {
      // Only the warming is lost; the document's own conversion reports.
    }
    return;
  }
  const send = (message: ChunkMessage) => self.postMessage(message);
  try {
    const text = decodeInWorker(request.parts);
    const refusal = convertInPieces(text, (piece, source) => send({ piece, source }), { firstSize: request.firstSize });
    send(refusal ?? { finished: true });
  } catch (error) {
    send({ error: error instanceof Error ? `${error.name}: ${error.message}` : String(error) });
  }
};
