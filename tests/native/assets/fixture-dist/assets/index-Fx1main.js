// Stand-in page for builds made without the page build.
const root = document.getElementById("root");
root.textContent = "Quillane: this build carries the stand-in page, not the real one.";
export const loadDb = () => import("./db-Fx2data.js");
