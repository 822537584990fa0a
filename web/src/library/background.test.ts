import { describe, expect, it } from 'vitest';
import { isBackgroundClick } from './background';

describe('isBackgroundClick', () => {
  const page = document.createElement('div');
  page.innerHTML = `
    <div class="App" id="app">
      <div class="titlebar" id="titlebar"><span class="title-text" id="title">Quillane</span></div>
      <aside class="view-sidebar"><button class="sidebar-btn" id="strip"><svg id="strip-icon"></svg></button></aside>
      <div class="tree-toolbar" id="toolbar"><button class="toolbar-btn" id="toolbar-btn"></button></div>
      <div class="file-tree" id="tree"><div class="tree-item"><span class="tree-label" id="label">a</span></div></div>
      <div class="recent-file-item" id="recent"></div>
      <div class="resizable-divider" id="divider"></div>
      <div class="file-titlebar"><button class="options-button" id="options"></button></div>
      <div class="quillane"><div class="markdown-content"><p id="text">text</p></div></div>
      <div class="dialog-overlay" id="overlay"><div class="dialog"><button id="ok">OK</button></div></div>
      <div class="about-overlay" id="about"></div>
    </div>`;
  const at = (id: string) => page.querySelector(`#${id}`);

  it.each([
    ['the page itself', 'app', true],
    ['a view-strip button', 'strip-icon', true],
    ['the tree area outside the rows', 'tree', true],
    ['the tree toolbar outside its buttons', 'toolbar', true],
    ['a Recent Files row', 'recent', true],
    ['the split divider', 'divider', true],
    ['the overlay around a dialog', 'overlay', true],
    ['the overlay around the About box', 'about', true],
    ['a tree row', 'label', false],
    ['a tree-toolbar button', 'toolbar-btn', false],
    ['the title bar', 'title', false],
    ['the document toolbar', 'options', false],
    ['the document', 'text', false],
    ['a dialog box', 'ok', false],
  ])('a click on %s', (_name, id, expected) => {
    expect(isBackgroundClick(at(id))).toBe(expected);
  });

  it('reads a text node through its element', () => {
    expect(isBackgroundClick(at('text')!.firstChild)).toBe(false);
  });
});
