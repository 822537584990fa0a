import { cleanup, configure } from '@testing-library/react';
import { afterEach, beforeAll } from 'vitest';
import { loadRendering } from '../document/loadRendering';

// waitFor and findBy only wait for what must come; a busy machine needs more
// than their one-second default (a page test failed so at load 25 on 8 cores).
configure({ asyncUtilTimeout: 10_000 });

// The page loads its document rendering once it is idle after start-up; the
// tests start from that state. A test of a document shown before it has a
// fresh module registry of its own.
beforeAll(async () => {
  await loadRendering();
});

afterEach(() => {
  cleanup();
  delete window.webkit;
});
