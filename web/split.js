// Panes side by side (a row) or one above the other (a column) in a flex
// container, with a handle between each two that the mouse drags and the
// keyboard moves (arrow keys by a step, Home and End to the ends). The
// sizes are shares of the container, kept in localStorage under the
// split's name, so a reload lays the page out as it was left. A hidden
// pane takes no share and its handles go with it; a folded one (class
// collapsed) keeps its heading and loses its handles.
const STORE = 'pram-layout:';
const STEP = 0.05;  // of the two panes a handle lies between, per key press

function readSizes(name, count) {
  try {
    const sizes = JSON.parse(localStorage.getItem(STORE + name));
    if (Array.isArray(sizes) && sizes.length === count && sizes.every((s) => Number.isFinite(s) && s > 0)) return sizes;
  } catch (error) { /* nothing kept, or not ours */ }
  return null;
}

export class Split {
  // container: the flex container; panes: its children to size, in order;
  // direction: 'row' or 'column'; sizes: the shares to start from; minimum:
  // px each pane keeps; labels: what each handle resizes ("terminal and editor").
  constructor({ container, panes, direction, name, sizes, minimum = 100, labels = [] }) {
    this.container = container;
    this.panes = panes;
    this.row = direction === 'row';
    this.name = name;
    this.minimum = minimum;
    this.defaults = sizes;
    this.sizes = readSizes(name, panes.length) ?? [...sizes];
    this.handles = [];
    for (let i = 0; i + 1 < panes.length; ++i) {
      const handle = document.createElement('div');
      handle.className = `splitter ${this.row ? 'splitter-row' : 'splitter-column'}`;
      handle.tabIndex = 0;
      handle.setAttribute('role', 'separator');
      handle.setAttribute('aria-orientation', this.row ? 'vertical' : 'horizontal');
      handle.setAttribute('aria-label', `Resize ${labels[i] ?? 'the panes'} (arrow keys)`);
      handle.setAttribute('aria-valuemin', '0');
      handle.setAttribute('aria-valuemax', '100');
      handle.setAttribute('aria-controls', panes[i].id);
      handle.dataset.split = name;
      panes[i].after(handle);
      this.handles.push(handle);
      this.listen(handle, i);
    }
    this.apply();
    // A pane shown or hidden (the machine view) shows or hides its handles.
    const observer = new MutationObserver(() => this.apply());
    for (const pane of panes) observer.observe(pane, { attributes: true, attributeFilter: ['hidden', 'class'] });
  }

  apply() {
    // Grow factors of at least 1 in all, so that one pane left alone takes all the room.
    this.panes.forEach((pane, i) => { pane.style.flex = `${this.sizes[i] * 1000} 1 0px`; });
    let before = 0;
    const total = this.sizes.reduce((a, b) => a + b, 0);
    this.handles.forEach((handle, i) => {
      before += this.sizes[i];
      // A folded pane (class collapsed) keeps its place but takes no share to move.
      const open = (pane) => !pane.hidden && !pane.classList.contains('collapsed');
      const shown = open(this.panes[i]) && open(this.panes[i + 1]);
      if (handle.hidden === shown) handle.hidden = !shown;
      handle.setAttribute('aria-valuenow', String(Math.round((100 * before) / total)));
    });
  }

  size(pane) {
    const box = pane.getBoundingClientRect();
    return this.row ? box.width : box.height;
  }

  // Moves handle i to first px for the pane before it, inside the room the
  // two panes share and leaving each its minimum.
  moveTo(i, first, pair) {
    const room = Math.max(pair, 1);
    const least = Math.min(this.minimum, room / 2);
    const px = Math.min(Math.max(first, least), room - least);
    const share = this.sizes[i] + this.sizes[i + 1];
    this.sizes[i] = (share * px) / room;
    this.sizes[i + 1] = share - this.sizes[i];
    this.apply();
    this.keep();
  }

  keep() {
    try { localStorage.setItem(STORE + this.name, JSON.stringify(this.sizes)); } catch (error) { /* the layout is not kept */ }
  }

  listen(handle, i) {
    handle.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) return;
      event.preventDefault();
      handle.setPointerCapture(event.pointerId);
      handle.classList.add('dragging');
      const start = this.row ? event.clientX : event.clientY;
      const first = this.size(this.panes[i]);
      const pair = first + this.size(this.panes[i + 1]);
      const move = (e) => this.moveTo(i, first + (this.row ? e.clientX : e.clientY) - start, pair);
      const end = () => {
        handle.classList.remove('dragging');
        handle.removeEventListener('pointermove', move);
        handle.removeEventListener('pointerup', end);
        handle.removeEventListener('pointercancel', end);
      };
      handle.addEventListener('pointermove', move);
      handle.addEventListener('pointerup', end);
      handle.addEventListener('pointercancel', end);
    });
    handle.addEventListener('keydown', (event) => {
      const first = this.size(this.panes[i]);
      const pair = first + this.size(this.panes[i + 1]);
      const back = this.row ? 'ArrowLeft' : 'ArrowUp';
      const on = this.row ? 'ArrowRight' : 'ArrowDown';
      let to;
      if (event.key === back) to = first - STEP * pair;
      else if (event.key === on) to = first + STEP * pair;
      else if (event.key === 'Home') to = 0;
      else if (event.key === 'End') to = pair;
      else return;
      event.preventDefault();
      event.stopPropagation();
      this.moveTo(i, to, pair);
    });
    // A double click puts the two panes back as they started.
    handle.addEventListener('dblclick', () => {
      this.sizes[i] = this.defaults[i];
      this.sizes[i + 1] = this.defaults[i + 1];
      this.apply();
      this.keep();
    });
  }
}
