import { fireEvent, render } from '@testing-library/react';
import type { ReactElement } from 'react';
import { describe, expect, it } from 'vitest';
import { ResizableSplit } from './ResizableSplit';

// The container's left edge sits 60 px from the viewport's, like the split
// beside the view strip; widths are measured from there.
const EDGE = 60;

function mount(collapsed = false) {
  const view = render(
    <ResizableSplit defaultWidth={280} minWidth={200} maxWidth={500} isLeftCollapsed={collapsed}>
      <p>tree</p>
      <p>document</p>
    </ResizableSplit>,
  );
  const container = view.container.querySelector('.resizable-container') as HTMLElement;
  container.getBoundingClientRect = () => ({ left: EDGE }) as DOMRect;
  const divider = view.container.querySelector('.resizable-divider') as HTMLElement;
  const left = view.container.querySelector('.resizable-left') as HTMLElement;
  return { ...view, divider, width: () => left.style.width };
}

const move = (x: number, buttons = 1) => fireEvent.mouseMove(document, { clientX: x, buttons });
const dragging = (divider: HTMLElement) => divider.classList.contains('dragging');
const body = () => [document.body.style.cursor, document.body.style.getPropertyValue('user-select')];

describe('ResizableSplit', () => {
  it.each([
    ['the lower limit itself', [300, 200], '200px'],
    ['the upper limit itself', [500], '500px'],
    ['a jump past the upper limit stops at it', [300, 600], '500px'],
    ['and a move back inside is taken', [300, 600, 450], '450px'],
    ['a jump left of the lower limit stops at it', [260, 100], '200px'],
    ['a fractional width', [310.5], '310.5px'],
  ])('drag to %s', (_case, widths, expected) => {
    const { divider, width } = mount();
    expect(width()).toBe('280px');
    fireEvent.mouseDown(divider, { button: 0 });
    expect(dragging(divider)).toBe(true);
    expect(body()).toEqual(['col-resize', 'none']);
    for (const w of widths) move(EDGE + w);
    fireEvent.mouseUp(document);
    expect(width()).toBe(expected);
    expect(dragging(divider)).toBe(false);
    expect(body()).toEqual(['', '']);
    // Once released, moves change nothing.
    move(EDGE + 400);
    expect(width()).toBe(expected);
  });

  it.each([
    ['a drag of the divider is a resize, not a click on the page', [EDGE + 280, EDGE + 330], false],
    ['a plain click on the divider is a click on the page', [], true],
    ['a press that trembles by a pixel is still a click', [EDGE + 281], true],
  ])('%s', (_case, moves, reaches) => {
    let clicks = 0;
    const view = render(
      <div onClick={() => clicks++}>
        <ResizableSplit>
          <p>tree</p>
          <p>document</p>
        </ResizableSplit>
      </div>,
    );
    const divider = view.container.querySelector('.resizable-divider') as HTMLElement;
    fireEvent.mouseDown(divider, { clientX: EDGE + 280 });
    for (const x of moves) move(x);
    fireEvent.mouseUp(divider);
    fireEvent.click(divider);
    expect(clicks).toBe(reaches ? 1 : 0);
    // The next click is an ordinary one again.
    fireEvent.click(divider);
    expect(clicks).toBe(reaches ? 2 : 1);
  });

  it('a right-button press drags too', () => {
    const { divider, width } = mount();
    fireEvent.mouseDown(divider, { button: 2 });
    move(EDGE + 350, 2);
    fireEvent.mouseUp(document, { button: 2 });
    expect([width(), dragging(divider)]).toEqual(['350px', false]);
  });

  it.each([
    ['the next move without a button held', () => move(EDGE + 420, 0)],
    ['the window losing focus', () => fireEvent.blur(window)],
  ])('a release lost outside the window: the drag ends at %s', (_case, lose) => {
    const { divider, width } = mount();
    fireEvent.mouseDown(divider, { button: 0 });
    move(EDGE + 320);
    lose();
    expect([width(), dragging(divider), ...body()]).toEqual(['320px', false, '', '']);
    move(EDGE + 400);
    expect(width()).toBe('320px');
  });

  it('collapsing hides the pane and the divider and keeps the width for later', () => {
    const { divider, width, rerender } = mount();
    fireEvent.mouseDown(divider);
    move(EDGE + 333);
    fireEvent.mouseUp(document);

    const pair = [<p key="l">tree</p>, <p key="r">document</p>] as [ReactElement, ReactElement];
    rerender(<ResizableSplit isLeftCollapsed>{pair}</ResizableSplit>);
    expect(width()).toBe('0px');
    expect(divider.classList.contains('hidden')).toBe(true);
    fireEvent.mouseDown(divider);
    expect([dragging(divider), ...body()]).toEqual([false, '', '']);

    rerender(<ResizableSplit>{pair}</ResizableSplit>);
    expect(width()).toBe('333px');
  });

  it('leaving the page during a drag gives the body back', () => {
    const { divider, unmount } = mount();
    fireEvent.mouseDown(divider);
    unmount();
    expect(body()).toEqual(['', '']);
  });
});
