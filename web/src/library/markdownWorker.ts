import { convertInPieces, type PartConverted, type RenderLimits } from './markdownChunks';

// Lexes and converts a part of a document away from the page's main thread, so
// that the page answers input while a large document is prepared. Each piece
// is sent as soon as it is converted: the page shows the start while the rest
// is converted, and never receives the whole HTML in one message. One part of
// one document per worker: the page ends the worker when it no longer wants
// the answer.

/** The whole text, and the part of it to convert (see ChunkOptions). */
export type ChunkRequest = { text: string; firstSize: number; from: number; to: number; limits: RenderLimits };
/** A piece of HTML, then one of: every piece sent, the document refused, a failure. */
export type ChunkMessage =
  | { piece: string; source: number }
  | { finished: PartConverted }
  | { tooComplex: string }
  | { error: string };

self.onmessage = (event: MessageEvent<ChunkRequest>) => {
  const send = (message: ChunkMessage) => self.postMessage(message);
  const { text, ...options } = event.data;
  try {
    const outcome = convertInPieces(text, (piece, source) => send({ piece, source }), options);
    send('tooComplex' in outcome ? outcome : { finished: outcome });
  } catch (error) {
    send({ error: error instanceof Error ? `${error.name}: ${error.message}` : String(error) });
  }
};
