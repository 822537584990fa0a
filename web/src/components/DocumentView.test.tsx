import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { TextParts, type DocumentText } from '../document/documentText';
import { FakeBridge } from '../test/fakeBridge';
import { DocumentView } from './DocumentView';

const DOCUMENT = [
  '# Title',
  '',
  '[web](https://example.com/page) [mail](mailto:a@b.c) [place](#title) [other](other.md)',
  '[![pic](pic.png)](https://example.com/img)',
  '<a id="bare">no href</a> <a href="" id="empty">empty href</a>',
].join('\n');

let bridge: FakeBridge;

// Every document is converted away from the main thread, so it comes a task
// later: within a few milliseconds alone, seconds on a busy machine.
const CONVERTED = { timeout: 10_000 };
const heading = (container: HTMLElement, text: string) =>
  waitFor(() => expect(container.querySelector('.markdown-body h1')?.textContent).toBe(text), CONVERTED);

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  // The shell opens web, mail and phone links and refuses everything else.
  bridge = new FakeBridge().install().on('plugin:shell|open', ({ path }) => {
    if (!/^(https?:\/\/|mailto:|tel:)/.test(String(path))) throw `refused link ${path}`;
    return null;
  });
});

// What a copy of the whole page puts on the clipboard as text, as Select All
// and Copy do it.
function copiedAfterSelectAll(): string | undefined {
  document.getSelection()!.selectAllChildren(document.body);
  const copied = new Map<string, string>();
  const copy = new Event('copy', { bubbles: true, cancelable: true });
  Object.defineProperty(copy, 'clipboardData', {
    value: { setData: (type: string, text: string) => copied.set(type, text) },
  });
  document.body.dispatchEvent(copy);
  return copied.get('text/plain');
}

describe('DocumentView', { timeout: 20_000 }, () => {
  it.each([
    ['', true],
    [undefined, true],
    ['text', false],
  ])('content %o shows the empty state: %s', (content, empty) => {
    render(<DocumentView content={content} />);
    expect(screen.queryByRole('heading', { name: 'Select a file to view' }) !== null).toBe(empty);
  });

  it('shows the source as text, character for character', () => {
    const source = '<b>bold</b> &amp; <!-- note -->\n  indented';
    const { container } = render(<DocumentView content={source} isSourceMode />);
    const code = container.querySelector('pre.markdown-source > code')!;
    expect(Array.from(code.querySelectorAll('.source-stretch'), (stretch) => stretch.textContent).join('')).toBe(
      source,
    );
    expect(code.querySelector('b')).toBeNull();
    expect(copiedAfterSelectAll()).toBe(source);
  });

  it('shows a text held as parts in the source, copies a range across parts as it is, and goes on from its start', () => {
    // Parts of 777 code units cut some of the pairs in two; a stretch is 4 KB.
    const text = Array.from({ length: 400 }, (_, i) => `${i} ${'\u{1F600}'.repeat(30)} end`).join('\n');
    const parts = new TextParts(text.match(/[^]{1,777}/g)!);
    const start = text.slice(0, 6000);
    const { container, rerender } = render(<DocumentView content={start} fileName="a.md" isSourceMode />);
    const stretches = () => Array.from(container.querySelectorAll<HTMLElement>('.source-stretch'));
    const first = stretches()[0];
    rerender(<DocumentView content={parts} fileName="a.md" isSourceMode />);
    // The stretch cut from the start alone is the whole's too.
    expect(stretches()[0]).toBe(first);
    const shown = stretches().map((stretch) => stretch.textContent!);
    expect(shown.length).toBeGreaterThanOrEqual(2);
    expect(text.startsWith(shown.join(''))).toBe(true);
    for (const stretch of shown) expect(stretch).toMatch(/^[^\uDC00-\uDFFF][^]*[^\uD800-\uDBFF]$/);

    const [one, two] = stretches();
    const range = document.createRange();
    range.setStart(one.firstChild!, 5);
    range.setEnd(two.firstChild!, 7);
    document.getSelection()!.removeAllRanges();
    document.getSelection()!.addRange(range);
    const copied = new Map<string, string>();
    const copy = new Event('copy', { bubbles: true, cancelable: true });
    Object.defineProperty(copy, 'clipboardData', {
      value: { setData: (type: string, data: string) => copied.set(type, data) },
    });
    document.body.dispatchEvent(copy);
    expect(copied.get('text/plain')).toBe(text.slice(5, shown[0].length + 7));
    expect(copiedAfterSelectAll()).toBe(text);
  });

  it('renders sanitised markdown', async () => {
    const { container } = render(
      <DocumentView content={'# Hi\n\n<img src="x" onerror="alert(1)"><script>1</script>'} />,
    );
    await screen.findByRole('heading', { name: 'Hi' }, CONVERTED);
    const body = container.querySelector('.markdown-body')!;
    expect(body.querySelector('h1')?.textContent).toBe('Hi');
    expect(body.innerHTML).not.toMatch(/onerror|<script/);
  });

  it('renders a document shown before the page has loaded its rendering, once it has', async () => {
    vi.resetModules();
    const { DocumentView: FirstView } = await import('./DocumentView');
    const { loadedRendering } = await import('../document/loadRendering');
    expect(loadedRendering()).toBeNull();
    const { container } = render(<FirstView content={'# Early\n\n<img src="x" onerror="alert(1)">'} />);
    expect(await screen.findByRole('heading', { name: 'Early' }, CONVERTED)).toBeTruthy();
    expect(container.querySelector('.markdown-body')!.innerHTML).not.toMatch(/onerror/);
  });

  it.each([
    ['web link', 'web', 'https://example.com/page', false],
    ['mail link', 'mail', 'mailto:a@b.c', false],
    ['image inside a link', 'pic', 'https://example.com/img', false],
    ['place in the document', 'place', '#title', true],
    ['relative link', 'other', 'other.md', true],
  ])('a click on a %s goes to the shell, then to the fallback if refused', async (_kind, label, href, fallback) => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    const outside = vi.fn();
    render(
      <div onClick={outside}>
        <DocumentView content={DOCUMENT} fileName="doc.md" />
      </div>,
    );
    const target =
      label === 'pic'
        ? await screen.findByAltText('pic', {}, CONVERTED)
        : await screen.findByText(label, {}, CONVERTED);
    const notCancelled = fireEvent.click(target);

    expect(notCancelled).toBe(false);
    expect(outside).not.toHaveBeenCalled();
    await waitFor(() => expect(bridge.calls).toContainEqual({ cmd: 'plugin:shell|open', args: { path: href } }));
    if (fallback) await waitFor(() => expect(open).toHaveBeenCalledWith(href, '_blank', 'noopener,noreferrer'));
    else {
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(open).not.toHaveBeenCalled();
    }
  });

  it.each([['bare'], ['empty']])('an anchor with %s href is not taken over', async (id) => {
    const outside = vi.fn();
    const { container } = render(
      <div onClick={outside}>
        <DocumentView content={DOCUMENT} />
      </div>,
    );
    await waitFor(() => expect(container.querySelector(`#${id}`)).not.toBeNull(), CONVERTED);
    expect(fireEvent.click(container.querySelector(`#${id}`)!)).toBe(true);
    expect(outside).toHaveBeenCalled();
    expect(bridge.calls).toEqual([]);
  });

  it('scrolls to the top for a new text or name, not for a switch of mode', () => {
    const { container, rerender } = render(<DocumentView content="a" fileName="a.md" />);
    const scroller = container.querySelector('.markdown-content')!;
    const scrolledTo = (props: { content: string; fileName: string; isSourceMode?: boolean }) => {
      scroller.scrollTop = 120;
      rerender(<DocumentView {...props} />);
      return scroller.scrollTop;
    };
    expect(scrolledTo({ content: 'a', fileName: 'a.md', isSourceMode: true })).toBe(120);
    expect(scrolledTo({ content: 'b', fileName: 'a.md', isSourceMode: true })).toBe(0);
    expect(scrolledTo({ content: 'b', fileName: 'b.md', isSourceMode: true })).toBe(0);
  });

  it('sets no scroll position when it first appears, which would lay out the page during start-up', () => {
    const setScroll = vi.spyOn(Element.prototype, 'scrollTop', 'set');
    try {
      render(<DocumentView />);
      render(<DocumentView content="a" fileName="a.md" />);
      expect(setScroll).not.toHaveBeenCalled();
    } finally {
      setScroll.mockRestore();
    }
  });

  it('resets the scroll position before the new document goes in, so that the reset does not lay out the new text', async () => {
    const { container, rerender } = render(<DocumentView content="# One" fileName="a.md" />);
    await heading(container, 'One');
    const shownWhenScrolled: (string | undefined)[] = [];
    const setScroll = vi.spyOn(Element.prototype, 'scrollTop', 'set').mockImplementation(() => {
      shownWhenScrolled.push(container.querySelector('.markdown-body h1')?.textContent ?? undefined);
    });
    try {
      rerender(<DocumentView content="# Two" fileName="b.md" />);
      expect(shownWhenScrolled).toEqual(['One']);
      await heading(container, 'Two');
    } finally {
      setScroll.mockRestore();
    }
  });

  it('renders a switch back from source afresh', async () => {
    const { container, rerender } = render(<DocumentView content="# One" />);
    await heading(container, 'One');
    rerender(<DocumentView content="# One" isSourceMode />);
    rerender(<DocumentView content="# One" />);
    await heading(container, 'One');
  });

  it('holds only the current document in every form it shows', async () => {
    const { container, rerender } = render(<DocumentView content="# Earlier" />);
    const shown = [
      <DocumentView key="a" />,
      <DocumentView key="b" content="# Earlier" isSourceMode />,
      <DocumentView key="c" content="# Later" />,
    ];
    for (const view of shown) {
      rerender(view);
      rerender(<DocumentView content="# Earlier" />);
      rerender(<DocumentView />);
      expect(container.querySelector('.quillane')!.textContent).not.toContain('Earlier');
    }
    rerender(<DocumentView content="# Later" />);
    await waitFor(() => expect(container.querySelector('.quillane')!.textContent!.trim()).toBe('Later'), CONVERTED);
  });

  // Larger than what is rendered at once: an opening screenful, then pieces.
  const large = (title: string) =>
    `# ${title}\n\n` + Array.from({ length: 400 }, (_, i) => `## ${title} ${i}\n\n${'word '.repeat(40)}\n`).join('\n');

  it('renders a large document whole, and a newer text cancels the render under way', async () => {
    const { container, rerender } = render(<DocumentView content={large('Older')} />);
    await heading(container, 'Older');
    rerender(<DocumentView content={large('Newer')} />);
    await heading(container, 'Newer');
    const openingHeading = container.querySelector('.markdown-body h1');
    await screen.findByRole('heading', { name: 'Newer 399' }, { timeout: 80_000 });
    // The worker's first piece is the opening's own HTML, so what the opening
    // showed stays in place.
    expect(container.querySelector('.markdown-body h1')).toBe(openingHeading);
    // The older render had pieces left; none of them may land after the newer.
    await new Promise((resolve) => setTimeout(resolve, 50));
    const body = container.querySelector('.markdown-body')!;
    expect(body.textContent).not.toContain('Older');
    expect(body.querySelectorAll('h2')).toHaveLength(400);
  }, 120_000);

  it.each([
    ['one string', (text: string): DocumentText => text],
    ['parts', (text: string): DocumentText => new TextParts(text.match(/[^]{1,1000}/g)!)],
  ])(
    'shows the opening of an arriving text at once and goes on with its whole (%s) without starting over',
    async (_form, held) => {
      const text = large('Arriving');
      const whole = held(text);
      let arrive!: (whole: DocumentText) => void;
      const arriving = {
        start: text.slice(0, 20_000),
        whole: new Promise<DocumentText>((resolve) => (arrive = resolve)),
      };
      const { container, rerender } = render(
        <DocumentView content={arriving.start} fileName="a.md" arriving={arriving} />,
      );
      const body = container.querySelector('.markdown-body')!;
      await heading(container, 'Arriving');
      const openingBlock = body.firstElementChild;
      expect(body.textContent).not.toContain('Arriving 399');
      const scroller = container.querySelector('.markdown-content')!;
      scroller.scrollTop = 80;

      // The whole comes, and the reader passes it on as the text.
      arrive(whole);
      await Promise.resolve();
      rerender(<DocumentView content={whole} fileName="a.md" />);
      expect(scroller.scrollTop).toBe(80);
      await screen.findByRole('heading', { name: 'Arriving 399' }, { timeout: 80_000 });
      expect(body.querySelectorAll('h1')).toHaveLength(1);
      expect(body.querySelectorAll('h2')).toHaveLength(400);
      // Started over, the render would have emptied the body and made new blocks.
      expect(body.firstElementChild).toBe(openingBlock);
    },
    120_000,
  );

  it('shows an opening that fills the view it is shown in, not more', async () => {
    const headingsInOpening = async (view: { width: number; height: number }) => {
      const width = vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(view.width);
      const height = vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(view.height);
      try {
        const text = large('Sized');
        const arriving = { start: text.slice(0, 20_000), whole: new Promise<string>(() => {}) };
        const { container, unmount } = render(
          <DocumentView content={arriving.start} fileName="a.md" arriving={arriving} />,
        );
        await heading(container, 'Sized');
        const headings = container.querySelectorAll('.markdown-body h2').length;
        unmount();
        return headings;
      } finally {
        width.mockRestore();
        height.mockRestore();
      }
    };
    const unsized = await headingsInOpening({ width: 0, height: 0 });
    const sized = await headingsInOpening({ width: 800, height: 400 });
    // A section, a heading and a paragraph of 200 characters, takes two lines at least.
    expect(sized).toBeGreaterThanOrEqual(400 / (2 * 22));
    expect(sized).toBeLessThan(unsized / 2);
  });

  it('leaves out an opening that starts a table past the cell limit, which would be laid out in one task', async () => {
    // A header and 5 rows: 201 columns make 1,206 cells (under the elements a
    // block may hold), 4 columns 24. The whole never arrives.
    const opening = (columns: number) => {
      const row = (cell: string) => `|${cell.repeat(columns)}\n`;
      const start = `# Wide\n\n${row('h|')}${row('-|')}${row('c|').repeat(5)}\n${'Text after the table.\n\n'.repeat(1000)}`;
      return render(
        <DocumentView content={start} fileName="a.md" arriving={{ start, whole: new Promise<string>(() => {}) }} />,
      ).container;
    };
    const wide = opening(201);
    const narrow = opening(4);
    await waitFor(() => expect(narrow.querySelector('.markdown-body td')).not.toBeNull(), CONVERTED);
    expect(wide.querySelector('.markdown-body td')).toBeNull();
    expect(wide.querySelector('.markdown-body')!.getAttribute('aria-busy')).toBe('true');
  });

  it.each([
    [
      'deep nesting',
      Array.from({ length: 300 }, (_, i) => `${'  '.repeat(i)}- level ${i}`).join('\n'),
      /nesting 3\d\d levels deep/,
    ],
    // Found only after the start was converted and shown.
    [
      'a huge table at the end',
      large('Start') + `\n|${'h|'.repeat(101)}\n|${'-|'.repeat(101)}\n` + `|${'c|'.repeat(101)}\n`.repeat(200),
      /a table of \d+\+ cells/,
    ],
  ])(
    'shows a document of %s as source with a notice, and tries the next one afresh',
    async (_name, text, reason) => {
      const { container, rerender } = render(<DocumentView content={text} />);
      const notice = await screen.findByRole('note', {}, { timeout: 80_000 });
      expect(notice.textContent).toMatch(/too complex/);
      expect(notice.textContent).toMatch(reason);
      expect(container.querySelector('pre.markdown-source code')).not.toBeNull();
      expect(copiedAfterSelectAll()).toBe(text);
      expect(container.querySelector('.markdown-body')).toBeNull();
      // Source mode asked for by the user needs no notice.
      rerender(<DocumentView content={text} isSourceMode />);
      expect(screen.queryByRole('note')).toBeNull();
      rerender(<DocumentView content="# Simple" />);
      await heading(container, 'Simple');
      expect(screen.queryByRole('note')).toBeNull();
    },
    120_000,
  );
});
