import { convertInPieces } from './markdownChunks';
import { decodeInWorker } from './workerText';

// Lexes and converts a document away from the page's main thread, so that the
// page answers input while a large document is prepared. Each piece is sent
// as soon as it is converted: the page shows the start while the rest is
// converted, and never receives the whole HTML in one message. One document
// per worker: the page ends the worker when it no longer wants the answer.

/** The text as UTF-8 parts (see encodeForWorker), handed over rather than copied. */
export type ChunkRequest = { parts: Uint8Array[]; firstSize: number };
/** A piece of HTML, then one of: every piece sent, the document refused, a failure. */
export type ChunkMessage = { piece: string; source: number } | { finished: true } | { tooComplex: string } | { error: string };

self.onmessage = (event: MessageEvent<ChunkRequest>) => {
  const send = (message: ChunkMessage) => self.postMessage(message);
  try {
    const text = decodeInWorker(event.data.parts);
    const refusal = convertInPieces(text, (piece, source) => send({ piece, source }), { firstSize: event.data.firstSize });
    send(refusal ?? { finished: true });
  } catch (error) {
    send({ error: error instanceof Error ? `${error.name}: ${error.message}` : String(error) });
  }
};
