// The document rendering is loaded after start-up rather than with the main
// script, whose parsing and evaluation the first screen waits for. The page
// asks for it once it has mounted (see App's warm-up); a document shown
// before it has loaded waits for it.

type Rendering = typeof import('./rendering');

let loaded: Rendering | null = null;
let loading: Promise<Rendering> | null = null;

/** The rendering chunk, loaded on the first call; a failed load is tried again on the next. */
export function loadRendering(): Promise<Rendering> {
  loading ??= import('./rendering').then(
    (rendering) => (loaded = rendering),
    (error: unknown) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}

/** The rendering chunk once it has loaded, else null. */
export function loadedRendering(): Rendering | null {
  return loaded;
}
