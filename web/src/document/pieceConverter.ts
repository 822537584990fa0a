import { Parser, type Token } from 'marked';
import { HtmlCensus } from './htmlCensus';
import type { RenderLimits, TooComplex } from './renderLimits';

/** Takes a piece of HTML, with the length of the Markdown it was converted from. */
export type Take = (piece: string, source: number) => void;

/**
 * Turns the tokens of lexed sections, in order, into pieces of HTML, each cut
 * after a block of the document where no element of raw HTML is left open,
 * so that sanitising the pieces one by one builds the same nodes as
 * sanitising the whole.
 */
export class PieceConverter {
  private readonly parser = new Parser();
  private readonly census = new HtmlCensus();
  private handed = 0;
  private piece = '';
  private pieceSource = 0;

  constructor(
    public take: Take,
    private readonly chunkSize: number,
    private readonly firstSize: number,
    private readonly limits: RenderLimits,
  ) {}

  /** Converts the next section's tokens; answers why not when the document goes beyond the limits. */
  convert(tokens: Token[]): TooComplex | null {
    const { census, limits } = this;
    let from = 0;
    for (let i = 0; i < tokens.length; ++i) {
      this.pieceSource += tokens[i].raw.length;
      // Runs of bare text blocks are rendered together; never cut inside one.
      if (tokens[i].type === 'text' && tokens[i + 1]?.type === 'text') continue;
      const html = this.parser.parse(tokens.slice(from, i + 1));
      from = i + 1;
      census.take(html);
      if (census.largestTable > limits.tableCells) return { tooComplex: `a table of ${census.largestTable}+ cells` };
      if (census.elements > limits.elements) return { tooComplex: `more than ${limits.elements} elements` };
      this.piece += html;
      // The first piece ends as soon as it covers the opening the page
      // rendered on its own: where a block ends right there, the two are the
      // same HTML and the page keeps what it shows.
      const target = this.handed === 0 && this.firstSize > 0 ? this.firstSize : this.chunkSize;
      if (this.pieceSource >= target && census.balanced) this.handOver();
    }
    return null;
  }

  get elements(): number {
    return this.census.elements;
  }

  /** Nothing that raw HTML opened is still open. */
  get balanced(): boolean {
    return this.census.balanced;
  }

  /** Hands over what is left once every section is converted. */
  finish(): void {
    if (this.piece !== '' || this.handed === 0) this.handOver();
  }

  private handOver(): void {
    this.take(this.piece, this.pieceSource);
    this.handed += 1;
    this.piece = '';
    this.pieceSource = 0;
  }
}
