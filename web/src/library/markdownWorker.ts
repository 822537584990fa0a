import { htmlChunks } from './markdownChunks';

// Lexes and converts a document away from the page's main thread, so that the
// page answers input while a large document is prepared. One document per
// worker: the page ends the worker when it no longer wants the answer.

export type ChunkRequest = { text: string; firstSize: number };
export type ChunkAnswer = { chunks: string[] } | { tooComplex: string } | { error: string };

self.onmessage = (event: MessageEvent<ChunkRequest>) => {
  let answer: ChunkAnswer;
  try {
    answer = htmlChunks(event.data.text, { firstSize: event.data.firstSize });
  } catch (error) {
    answer = { error: error instanceof Error ? `${error.name}: ${error.message}` : String(error) };
  }
  self.postMessage(answer);
};
