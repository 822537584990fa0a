import { StartConversion, WARM_SAMPLE, convertInPieces, convertPart, type TextHalf } from './markdownChunks';
import { PIECE_MAX_CHARACTERS, PIECE_TOO_LONG } from './renderLimits';
import { decodeInWorker } from './workerText';
import { marked } from 'marked';

// Lexes and converts a document away from the page's main thread, so that the
// page answers input while a large document is prepared. Each piece is sent
// as soon as it is converted: the page shows the start while the rest is
// converted, and never receives the whole HTML in one message. One document
// at a time: the page ends the worker when it no longer wants the answer, and
// gives a worker that answered in full the next document.

/**
 * Text goes as UTF-8 parts (see encodeForWorker), handed over rather than
 * copied. A worker started ahead of its document is first asked to warm up on
 * a sample, and to pause that while another worker converts a document's
 * opening; a document still being read may send its start before the whole,
 * and the worker converts what it can of it meanwhile. Only the whole is
 * answered, or the `half` of it asked for while another worker converts the
 * other half.
 */
export type ChunkRequest =
  | { warm: 'start' | 'pause' | 'resume' }
  | { opening: string }
  | { start: Uint8Array[]; firstSize: number }
  | { parts: Uint8Array[]; firstSize: number; half?: TextHalf };
/**
 * A piece of HTML, then one of: every piece sent (with where the last ends in
 * the text and the elements they open, see ConvertedPart), the document
 * refused, a failure.
 */
export type ChunkMessage =
  | { piece: string; source: number }
  | { finished: true; end?: number; elements?: number }
  | { tooComplex: string }
  | { error: string };
/**
 * What the worker sends: marked's HTML for an opening asked for (null when
 * marked failed on it); before the whole, how much of a start it has
 * converted ahead, as it goes.
 */
export type WorkerMessage = ChunkMessage | { opening: string | null } | { aheadConverted: number };

let ahead: StartConversion | null = null;

// The page refuses a piece longer than it shows; the worker refuses it in the
// page's words rather than send it: a one-line file of 64 MiB made a piece as
// long, copied into the page only to be refused there. A second half's
// pieces wait for the first half's, and an early refusal could come before a
// first-half piece the page refuses for another reason: a second half (of a
// text of a megabyte at most) sends them all.
class PieceRefused {
  constructor(readonly reason: string) {}
}

// The engine compiles the code it runs often into faster forms, in steps: a
// worker that converted the sample once converted a quarter of a megabyte in
// about twice the time of one that had converted it some sixty times. The
// rounds run a task each, so that a document arriving meanwhile comes first
// and ends the warming, and a pause apart, so that a spare warming while the
// page opens a document leaves the machine's cores mostly to it.
const WARM_ROUNDS = 60;
const WARM_PAUSE_MS = 10;
let warmRoundsLeft = 0;
let nextRound: ReturnType<typeof setTimeout> | undefined;

function warmRound(): void {
  if (warmRoundsLeft === 0) return;
  warmRoundsLeft -= 1;
  try {
    convertInPieces(WARM_SAMPLE, () => {});
  } catch {
    // Only time is lost.
    warmRoundsLeft = 0;
  }
  nextRound = setTimeout(warmRound, WARM_PAUSE_MS);
}

self.onmessage = (event: MessageEvent<ChunkRequest>) => {
  const request = event.data;
  if ('warm' in request) {
    clearTimeout(nextRound);
    if (request.warm === 'start') warmRoundsLeft = WARM_ROUNDS;
    if (request.warm !== 'pause') warmRound();
    return;
  }
  warmRoundsLeft = 0;
  if ('opening' in request) {
    let opening: string | null = null;
    try {
      opening = marked.parse(request.opening, { async: false });
    } catch {
      // The whole text's conversion reports the failure.
    }
    self.postMessage({ opening } satisfies WorkerMessage);
    return;
  }
  if ('start' in request) {
    try {
      ahead = new StartConversion(decodeInWorker(request.start), { firstSize: request.firstSize }, (converted) =>
        self.postMessage({ aheadConverted: converted } satisfies WorkerMessage),
      );
    } catch {
      // Only time is lost: the whole is converted from its beginning, and
      // reports its own failure.
      ahead = null;
    }
    return;
  }
  const send = (message: ChunkMessage) => self.postMessage(message);
  const refusesLong = request.half === undefined || 'until' in request.half;
  const take = (piece: string, source: number) => {
    if (refusesLong && piece.length > PIECE_MAX_CHARACTERS) throw new PieceRefused(PIECE_TOO_LONG);
    send({ piece, source });
  };
  try {
    const text = decodeInWorker(request.parts);
    const options = { firstSize: request.firstSize };
    const converted = convertPart(text, take, options, ahead, request.half);
    send('tooComplex' in converted ? converted : { finished: true, ...converted });
  } catch (error) {
    if (error instanceof PieceRefused) send({ tooComplex: error.reason });
    else send({ error: error instanceof Error ? `${error.name}: ${error.message}` : String(error) });
  } finally {
    ahead = null;
  }
};
