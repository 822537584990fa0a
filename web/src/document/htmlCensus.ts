const VOID_ELEMENTS = new Set([
  'area',
  'base',
  'br',
  'col',
  'embed',
  'hr',
  'img',
  'input',
  'link',
  'meta',
  'source',
  'track',
  'wbr',
]);
const SLASH = 0x2f;
const isLetter = (code: number) => (code | 0x20) >= 0x61 && (code | 0x20) <= 0x7a;
const isNameCharacter = (code: number) => isLetter(code) || (code >= 0x30 && code <= 0x39) || code === 0x2d;

// The HTML parser keeps these open across the blocks that follow until their
// own end tag: an unclosed one is carried into the next paragraph.
const FORMATTING_ELEMENTS = new Set([
  'a',
  'b',
  'big',
  'code',
  'em',
  'font',
  'i',
  'nobr',
  's',
  'small',
  'strike',
  'strong',
  'tt',
  'u',
]);

const SCOPE_BOUNDARIES = new Set(['applet', 'caption', 'html', 'marquee', 'object', 'table', 'td', 'template', 'th']);

/**
 * Elements that marked's output opens, cells per table, and whether raw HTML
 * has left an element open, following the HTML parser closely enough for
 * marked's own output and for ordinary raw HTML; anything it cannot follow
 * only ever looks open, which costs a cut and never a wrong one.
 */
export class HtmlCensus {
  elements = 0;
  largestTable = 0;
  private readonly open: string[] = [];
  private readonly formatting = new Map<string, number>();
  private tables: number[] = [];
  private inComment = false;

  take(html: string): void {
    if (this.inComment) {
      // Everything up to the comment's end belongs to it.
      const end = html.indexOf('-->');
      if (end < 0) return;
      this.inComment = false;
      html = html.slice(end + 3);
    }
    if (html.indexOf('<') < 0) return;
    const tags = html.includes('<!--') ? this.withoutComments(html) : html;
    // A tag is "<", an optional "/", a name, then anything up to the next
    // ">"; scanned by hand, as a regular expression's match per tag cost most
    // of the time here.
    for (let at = tags.indexOf('<'); at >= 0;) {
      const closing = tags.charCodeAt(at + 1) === SLASH;
      const nameStart = closing ? at + 2 : at + 1;
      if (!isLetter(tags.charCodeAt(nameStart))) {
        at = tags.indexOf('<', at + 1);
        continue;
      }
      let nameEnd = nameStart + 1;
      while (isNameCharacter(tags.charCodeAt(nameEnd))) ++nameEnd;
      const end = tags.indexOf('>', nameEnd);
      if (end < 0) return;
      at = tags.indexOf('<', end + 1);
      const name = tags.slice(nameStart, nameEnd).toLowerCase();
      if (closing) {
        if (name === 'table') this.tables.pop();
        if (FORMATTING_ELEMENTS.has(name)) {
          const count = this.formatting.get(name) ?? 0;
          if (count > 1) this.formatting.set(name, count - 1);
          else this.formatting.delete(name);
        } else {
          this.close(name);
        }
        continue;
      }
      this.elements += 1;
      if (name === 'table') this.tables.push(0);
      else if ((name === 'td' || name === 'th') && this.tables.length) {
        const cells = ++this.tables[this.tables.length - 1];
        if (cells > this.largestTable) this.largestTable = cells;
      }
      if (VOID_ELEMENTS.has(name) || (end > nameEnd && tags.charCodeAt(end - 1) === SLASH)) continue;
      if (FORMATTING_ELEMENTS.has(name)) this.formatting.set(name, (this.formatting.get(name) ?? 0) + 1);
      else this.open.push(name);
    }
  }

  // An end tag closes its element and everything opened inside it, unless a
  // table or cell lies between: the parser ignores it there.
  private close(name: string): void {
    for (let at = this.open.length - 1; at >= 0; --at) {
      if (this.open[at] === name) {
        this.open.length = at;
        return;
      }
      if (SCOPE_BOUNDARIES.has(this.open[at])) return;
    }
  }

  /** Nothing that raw HTML opened is still open: the next piece can be sanitised on its own. */
  get balanced(): boolean {
    return this.open.length === 0 && this.formatting.size === 0 && !this.inComment;
  }

  // A comment that raw HTML leaves open hides everything after it, up to
  // the first "-->" of a later block; "<!-->" and "<!--->" end at once.
  private withoutComments(html: string): string {
    let kept = '';
    let from = 0;
    for (let at = html.indexOf('<!--'); at >= 0; at = html.indexOf('<!--', from)) {
      kept += html.slice(from, at);
      const body = at + 4;
      if (html.startsWith('>', body) || html.startsWith('->', body)) {
        from = html.indexOf('>', body) + 1;
        continue;
      }
      const end = html.indexOf('-->', body);
      if (end < 0) {
        this.inComment = true;
        return kept;
      }
      from = end + 3;
    }
    return kept + html.slice(from);
  }
}
