import { cleanup, configure } from '@testing-library/react';
import { afterEach, beforeAll } from 'vitest';
import { loadRendering } from '../document/loadRendering';

// waitFor and findBy only wait for what must come; a busy machine needs more
// than their one-second default (a page test failed so at load 25 on 8 cores).
configure({ asyncUtilTimeout: 10_000 });

// The page loads its document rendering as it mounts, beside the library; the
// tests start from that state. A test of a document shown before it has a
// fresh module registry of its own.
beforeAll(async () => {
  await loadRendering();
});

// Taken before any test fakes the timers.
const nextTurn = globalThis.setImmediate;

afterEach(async () => {
  cleanup();
  delete window.webkit;
  // The worker answers the runner's messages only between event-loop turns.
  // A file of synchronous tests (the marked comparisons) gave it none for
  // over a minute on a busy machine, and the runner's 60 s wait for such an
  // answer failed the whole run with every test passed. One turn per test
  // keeps each wait as short as the longest test.
  await new Promise<void>((resolve) => nextTurn(() => resolve()));
});
