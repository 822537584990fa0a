import { cleanup } from '@testing-library/react';
import { afterEach, beforeAll } from 'vitest';
import { loadRendering } from '../document/loadRendering';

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
