// SPDX-License-Identifier: Apache-2.0
// The crop inspector: a photo in, its crops for the chosen shapes drawn on
// it, the maps behind them as overlays, boosts drawn with the pointer. The
// analysis runs in the package's Web Worker; this file only draws.
import { FindRectWorker } from './findrect/worker-client.js';

const SHAPES = [
  ['1:1', '#e5533d', true],
  ['4:5', '#0d8a84', true],
  ['16:9', '#e9a100', true],
  ['9:16', '#5b9e2f', false],
  ['3:2', '#8a5bd6', false],
];
const CUSTOM_COLOURS = ['#d6336c', '#1c7ed6', '#6b7a00', '#c2410c', '#0b7285'];

const $ = (id) => document.getElementById(id);
const svgNs = 'http://www.w3.org/2000/svg';

const state = {
  worker: new FindRectWorker(new URL('./findrect/worker.js', import.meta.url)),
  fileName: '',
  fileType: '',
  bitmap: null,
  pixels: null,         // ImageData of the upright photo
  shapes: SHAPES.map(([aspect, colour, on]) => ({ aspect, colour, on })),
  boosts: [],
  analysis: null,
  generation: 0,
  overlay: 'none',
  model: 'photo',
};

function setState(name) {
  document.body.dataset.state = name;
  $('busy').hidden = name !== 'busy';
}

function showError(message) {
  $('error').textContent = message;
  $('error').hidden = !message;
}

// Shapes -------------------------------------------------------------------

function renderShapes() {
  const box = $('shapes');
  box.replaceChildren(...state.shapes.map((s) => {
    const label = document.createElement('label');
    label.className = 'chip';
    label.style.setProperty('--c', s.colour);
    const input = document.createElement('input');
    input.type = 'checkbox';
    input.checked = s.on;
    input.dataset.shape = s.aspect;
    input.addEventListener('change', () => { s.on = input.checked; analyse(); });
    const text = document.createElement('span');
    text.textContent = s.aspect;
    label.append(input, text);
    return label;
  }));
}

// A custom ratio is tried on a tiny picture first: the library's parser alone
// decides what is valid, and its words explain a refusal.
const PROBE = { data: new Uint8ClampedArray(8 * 8 * 4).fill(255), width: 8, height: 8 };

$('custom').addEventListener('submit', async (event) => {
  event.preventDefault();
  const text = $('custom-ratio').value.trim();
  if (!text) return;
  let aspect;
  try {
    [{ aspect }] = await state.worker.crops(PROBE, { aspects: [text] });
  } catch (e) {
    $('custom-error').textContent = e.message;
    $('custom-error').hidden = false;
    $('custom-ratio').setAttribute('aria-invalid', 'true');
    return;
  }
  $('custom-error').hidden = true;
  $('custom-ratio').removeAttribute('aria-invalid');
  const existing = state.shapes.find((s) => s.aspect === aspect);
  if (existing) {
    existing.on = true;
  } else {
    const colour = CUSTOM_COLOURS[(state.shapes.length - SHAPES.length) % CUSTOM_COLOURS.length];
    state.shapes.push({ aspect, colour, on: true });
  }
  $('custom-ratio').value = '';
  renderShapes();
  analyse();
});

// Photo --------------------------------------------------------------------

async function openFile(file) {
  if (!file) return;
  showError('');
  setState('busy');
  let bitmap;
  try {
    bitmap = await createImageBitmap(file, { imageOrientation: 'from-image' });
  } catch {
    state.generation++;
    setState('error');
    showError(`“${file.name}” could not be read as a picture. Try a JPEG, PNG or WebP file.`);
    return;
  }
  state.bitmap?.close();
  state.bitmap = bitmap;
  state.fileName = file.name.replace(/\.[^.]+$/, '') || 'photo';
  state.fileType = file.type;
  state.boosts = [];
  state.analysis = null;
  const { width, height } = bitmap;
  const picture = $('picture');
  picture.width = width;
  picture.height = height;
  const context = picture.getContext('2d', { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  state.pixels = context.getImageData(0, 0, width, height);
  $('marks').setAttribute('viewBox', `0 0 ${width} ${height}`);
  $('drop-empty').hidden = true;
  $('photo').hidden = false;
  fitPhoto();
  $('stage-hint').hidden = false;
  renderBoosts();
  analyse();
}

$('file').addEventListener('change', (e) => openFile(e.target.files[0]));

const drop = $('drop');
drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (e) => {
  e.preventDefault();
  drop.classList.remove('over');
  openFile(e.dataTransfer.files[0]);
});
drop.addEventListener('keydown', (e) => {
  if (e.key === 'Enter' || e.key === ' ') {
    e.preventDefault();
    $('file').click();
  }
});
drop.addEventListener('click', (e) => {
  if ($('photo').hidden && !e.target.closest('label')) $('file').click();
});

// Analysis -----------------------------------------------------------------

async function analyse() {
  if (!state.pixels) return;
  const generation = ++state.generation;
  const shapes = state.shapes.filter((s) => s.on);
  setState('busy');
  const started = performance.now();
  try {
    const analysis = await state.worker.analyse(state.pixels, {
      aspects: shapes.map((s) => s.aspect),
      boosts: state.boosts,
      model: state.model,
    });
    if (generation !== state.generation) return;
    analysis.ms = performance.now() - started;
    analysis.shapes = shapes;
    state.analysis = analysis;
    showError('');
    render();
    // A count of finished analyses, so that a test can wait for the next one.
    document.body.dataset.runs = String(Number(document.body.dataset.runs ?? 0) + 1);
    setState('ready');
  } catch (e) {
    if (generation !== state.generation) return;
    setState('error');
    showError(e.message);
  }
}

// Drawing ------------------------------------------------------------------

function svg(name, attributes) {
  const node = document.createElementNS(svgNs, name);
  for (const [k, v] of Object.entries(attributes)) node.setAttribute(k, v);
  return node;
}

function render() {
  renderMarks();
  renderCrops();
  renderOverlay();
  const a = state.analysis;
  const g = a.geometry;
  $('meta').textContent = `${a.width} × ${a.height} px · analysed at ${g.workingWidth} × ${g.workingHeight}`
    + ` (step ${g.step}) · ${a.regionCount} regions · ${a.model} model · ${Math.round(a.ms)} ms`;
}

// Dark or white text, whichever reads better on the colour.
function inkOn(colour) {
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16) / 255);
  return 0.2126 * r + 0.7152 * g + 0.0722 * b > 0.55 ? '#1f2328' : '#ffffff';
}

function renderMarks() {
  const marks = $('marks');
  const scale = state.pixels.width / marks.getBoundingClientRect().width || 1;
  const nodes = [];
  for (const b of state.boosts) nodes.push(svg('rect', { class: 'boost-rect', x: b.x, y: b.y, width: b.width, height: b.height }));
  const crops = state.analysis?.crops ?? [];
  crops.forEach((c, i) => {
    const colour = state.analysis.shapes[i].colour;
    nodes.push(svg('rect', { class: 'crop-rect', x: c.x, y: c.y, width: c.width, height: c.height, stroke: colour }));
  });
  // Tags over every outline, so that no crop's edge crosses another's tag.
  crops.forEach((c, i) => {
    const colour = state.analysis.shapes[i].colour;
    // A tag in the crop's colour inside its top-left corner, stacked so that
    // crops sharing a corner stay readable.
    const tagHeight = 20 * scale;
    const tagWidth = (12 + 8 * c.aspect.length) * scale;
    const tx = c.x + 4 * scale;
    const ty = c.y + 4 * scale + i * (tagHeight + 3 * scale);
    nodes.push(svg('rect', { class: 'crop-tag', x: tx, y: ty, width: tagWidth, height: tagHeight, rx: 4 * scale, fill: colour }));
    const label = svg('text', { class: 'crop-label', x: tx + 6 * scale, y: ty + 14.5 * scale, 'font-size': 13 * scale });
    label.textContent = c.aspect;
    label.style.fill = inkOn(colour);
    nodes.push(label);
  });
  if (drawing) nodes.push(svg('rect', { class: 'boost-rect', ...drawing.rect }));
  marks.replaceChildren(...nodes);
}

function renderCrops() {
  const list = $('crops');
  const crops = state.analysis?.crops ?? [];
  if (crops.length === 0) {
    const li = document.createElement('li');
    li.className = 'empty';
    li.textContent = state.pixels ? 'Choose a shape.' : 'No photo yet.';
    list.replaceChildren(li);
    return;
  }
  list.replaceChildren(...crops.map((c, i) => {
    const li = document.createElement('li');
    li.dataset.aspect = c.aspect;
    li.dataset.crop = `${c.x},${c.y},${c.width},${c.height}`;
    li.style.setProperty('--c', state.analysis.shapes[i].colour);
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = c.aspect;
    const numbers = document.createElement('span');
    numbers.className = 'numbers';
    numbers.textContent = `${c.width} × ${c.height} at ${c.x}, ${c.y}`;
    const save = document.createElement('button');
    save.className = 'button small';
    save.type = 'button';
    save.textContent = 'Save';
    save.setAttribute('aria-label', `Save the ${c.aspect} crop`);
    save.addEventListener('click', () => download(c));
    li.append(swatch, name, numbers, save);
    return li;
  }));
}

// Colours for the overlays: saliency as a warm ramp, segments by label.
function heat(v) {
  const t = v / 255;
  return [Math.round(255 * Math.min(1, 1.8 * t)), Math.round(255 * Math.max(0, 1.6 * t - 0.55)),
    Math.round(255 * Math.max(0, 2.2 * t - 1.4) + 40 * (1 - t))];
}
const HEAT = Array.from({ length: 256 }, (_, v) => heat(v));

function labelColour(label) {
  const h = Math.imul(label, 2654435761) >>> 0;
  return [h & 0xff, (h >>> 8) & 0xff, (h >>> 16) & 0xff];
}

function renderOverlay() {
  const canvas = $('overlay');
  const a = state.analysis;
  if (!a || state.overlay === 'none' || a.geometry.workingWidth === 0) {
    canvas.hidden = true;
    return;
  }
  const { workingWidth: w, workingHeight: h, step } = a.geometry;
  canvas.width = w;
  canvas.height = h;
  // The maps cover the photo's pixels up to a multiple of the step.
  canvas.style.width = `${(100 * w * step) / a.width}%`;
  canvas.style.height = `${(100 * h * step) / a.height}%`;
  canvas.style.imageRendering = state.overlay === 'segments' ? 'pixelated' : 'auto';
  const image = new ImageData(w, h);
  const alpha = Math.round(2.55 * Number($('opacity').value));
  if (state.overlay === 'segments') {
    a.segments.forEach((label, i) => image.data.set([...labelColour(label), alpha], 4 * i));
  } else {
    // Salient parts glow, the rest stays visible beneath a light veil.
    const map = state.overlay === 'fused' ? a.fusedMap : a.planes[Number(state.overlay.slice(5))];
    map.forEach((v, i) => image.data.set([...HEAT[v], Math.round(alpha * (0.3 + (0.7 * v) / 255))], 4 * i));
  }
  canvas.getContext('2d').putImageData(image, 0, 0);
  canvas.hidden = false;
}

$('model').addEventListener('change', (e) => { state.model = e.target.value; analyse(); });

for (const input of document.querySelectorAll('input[name="overlay"]')) {
  input.addEventListener('change', () => { state.overlay = input.value; if (state.analysis) renderOverlay(); });
}
$('opacity').addEventListener('input', () => { if (state.analysis) renderOverlay(); });

// Boosts -------------------------------------------------------------------

let drawing = null;

function photoPoint(event) {
  const box = $('marks').getBoundingClientRect();
  const { width, height } = state.pixels;
  return {
    x: Math.max(0, Math.min(width, Math.round(((event.clientX - box.left) / box.width) * width))),
    y: Math.max(0, Math.min(height, Math.round(((event.clientY - box.top) / box.height) * height))),
  };
}

function spanned(a, b) {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), width: Math.abs(a.x - b.x), height: Math.abs(a.y - b.y) };
}

const marks = $('marks');
marks.addEventListener('pointerdown', (e) => {
  if (!state.pixels || e.button !== 0) return;
  marks.setPointerCapture(e.pointerId);
  const start = photoPoint(e);
  drawing = { start, rect: spanned(start, start) };
});
marks.addEventListener('pointermove', (e) => {
  if (!drawing) return;
  drawing.rect = spanned(drawing.start, photoPoint(e));
  renderMarks();
});
marks.addEventListener('pointerup', (e) => {
  if (!drawing) return;
  const rect = spanned(drawing.start, photoPoint(e));
  drawing = null;
  const least = Math.max(2, Math.round(state.pixels.width / 100));
  if (rect.width >= least && rect.height >= least) {
    state.boosts.push({ ...rect, weight: 1 });
    renderBoosts();
    analyse();
  }
  renderMarks();
});
marks.addEventListener('pointercancel', () => { drawing = null; renderMarks(); });

// The keyboard's way to a boost: its numbers, in pixels of the photo. The
// library checks them on the tiny probe picture first (its refusals of a
// boost need no photo: one outside a picture is ignored, not refused).
$('boost-form').addEventListener('submit', async (event) => {
  event.preventDefault();
  if (!state.pixels) return;
  const form = new FormData(event.target);
  const boost = Object.fromEntries(['x', 'y', 'width', 'height'].map((k) => [k, Number(form.get(k))]));
  boost.weight = 1;
  try {
    await state.worker.crops(PROBE, { boosts: [boost] });
  } catch (e) {
    $('boost-error').textContent = e.message;
    $('boost-error').hidden = false;
    return;
  }
  $('boost-error').hidden = true;
  event.target.reset();
  state.boosts.push(boost);
  renderBoosts();
  analyse();
});

function renderBoosts() {
  const list = $('boosts');
  if (state.boosts.length === 0) {
    const li = document.createElement('li');
    li.className = 'empty';
    li.textContent = 'None. Drag on the photo to add one.';
    list.replaceChildren(li);
    return;
  }
  list.replaceChildren(...state.boosts.map((b, i) => {
    const li = document.createElement('li');
    li.dataset.boost = `${b.x},${b.y},${b.width},${b.height}`;
    const text = document.createElement('span');
    text.className = 'numbers';
    text.textContent = `${b.width} × ${b.height} at ${b.x}, ${b.y}`;
    const remove = document.createElement('button');
    remove.className = 'button small';
    remove.type = 'button';
    remove.textContent = 'Remove';
    remove.setAttribute('aria-label', `Remove boost ${i + 1}`);
    remove.addEventListener('click', () => {
      state.boosts.splice(i, 1);
      renderBoosts();
      analyse();
    });
    li.append(text, remove);
    return li;
  }));
}

// Saving -------------------------------------------------------------------

function download(c) {
  const canvas = document.createElement('canvas');
  canvas.width = c.width;
  canvas.height = c.height;
  canvas.getContext('2d').drawImage(state.bitmap, c.x, c.y, c.width, c.height, 0, 0, c.width, c.height);
  const jpeg = state.fileType === 'image/jpeg';
  canvas.toBlob((blob) => {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = `${state.fileName}-${c.aspect.replace(':', 'x')}.${jpeg ? 'jpg' : 'png'}`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }, jpeg ? 'image/jpeg' : 'image/png', 0.92);
}

// The photo as large as the stage allows, its shape kept.
function fitPhoto() {
  if (!state.pixels) return;
  const { width, height } = state.pixels;
  const room = Math.min(drop.clientWidth, width * 4);
  const tall = Math.max(240, window.innerHeight * 0.78);
  const scale = Math.min(room / width, tall / height);
  $('photo').style.width = `${Math.floor(width * scale)}px`;
  $('photo').style.height = `${Math.floor(height * scale)}px`;
}

window.addEventListener('resize', () => {
  fitPhoto();
  if (state.analysis) renderMarks();
});

renderShapes();
setState('ready');
