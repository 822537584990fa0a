// Imported first by the entry, so this runs before any other module of the
// main script is evaluated. The start-up benchmark reads these marks: the
// script's parsing ends here, and the fonts of the first screen have arrived
// when the second one is set.
performance.mark('quillane:script-start');
document.fonts?.addEventListener('loadingdone', () => performance.mark('quillane:fonts-loaded'), { once: true });
