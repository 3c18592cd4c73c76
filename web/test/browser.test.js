// SPDX-License-Identifier: Apache-2.0
// The inspector in headless Chromium (Debian's, found on PATH or through
// FINDRECT_CHROMIUM): a photo through the file input, its crops against the
// native tool's, a boost drawn with the mouse, a file that is no picture.
// Serves build/web (scripts/web test assembles it) on 127.0.0.1; screenshots
// go to build/web-test/.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { after, before, test } from 'node:test';
import puppeteer from 'puppeteer-core';

const root = new URL('../../', import.meta.url).pathname;
const site = join(root, 'build/web');
const shots = join(root, 'build/web-test');
const photo = join(root, 'tests/data/coffee.png');
const tool = join(root, 'build/default/tools/findrect');
const cropsPrint = join(root, 'build/default/tests/golden/crops_print');

const TYPES = { '.svg': 'image/svg+xml', '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };

function serve() {
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^\/+/, '');
    const file = join(site, path === '' ? 'index.html' : path);
    if (!file.startsWith(site) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function findChromium() {
  if (process.env.FINDRECT_CHROMIUM) return process.env.FINDRECT_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no chromium on PATH; install Debian\'s chromium or set FINDRECT_CHROMIUM');
}

// The native library's crop for the same file: crops_print's for any ratio,
// held to the findrect tool's JSON for the square.
function nativeCrop(file, aspect, model = 'photo') {
  const [line] = execFileSync(cropsPrint, ['--model', model, file, aspect], { encoding: 'utf8' }).trim().split('\n');
  const crop = line.split(' ')[1];
  if (aspect === '1:1') {
    const line = JSON.parse(execFileSync(tool, ['--json', '--model', model, file], { encoding: 'utf8' })
      .trim().split('\n')[0]);
    const square = line.crops[0];
    assert.equal([square.x, square.y, square.width, square.height].join(','), crop, 'the tool and the library disagree');
  }
  return crop;
}

let server; let browser; let page; let profile; let url;
const requests = [];        // every URL the page asked for
const consoleErrors = [];   // a blocked load or a policy violation shows here

before(async () => {
  assert.ok(existsSync(join(site, 'index.html')), 'build/web is missing: run scripts/web test');
  server = await serve();
  url = `http://127.0.0.1:${server.address().port}/`;
  profile = mkdtempSync(join(tmpdir(), 'findrect-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');   // Chromium refuses to run as root otherwise
  browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args, userDataDir: profile });
  page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 860 });
  page.on('pageerror', (e) => console.error('page error:', e.message));
  page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
  page.on('request', (r) => requests.push(r.url()));
  page.on('response', (r) => { if (r.status() >= 400) consoleErrors.push(`${r.status()} ${r.url()}`); });
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.state === 'ready');
  mkdirSync(shots, { recursive: true });
});

after(async () => {
  await browser?.close();
  server?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

const shown = () => page.$$eval('[data-crop]', (nodes) => Object.fromEntries(nodes.map((n) => [n.dataset.aspect, n.dataset.crop])));

// Waits for the page to finish an analysis it started after `since`.
async function settled(since) {
  await page.waitForFunction((n) => document.body.dataset.state !== 'busy' && Number(document.body.dataset.runs ?? 0) > n,
    { timeout: 60000 }, since);
}
const runs = () => page.evaluate(() => Number(document.body.dataset.runs ?? 0));

test('a photo shows the default shapes, with the native tool\'s crops', async () => {
  const before = await runs();
  await (await page.$('#file')).uploadFile(photo);
  await settled(before);
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'ready');
  const crops = await shown();
  assert.deepEqual(Object.keys(crops), ['1:1', '4:5', '16:9']);
  assert.equal(crops['1:1'], nativeCrop(photo, '1:1'));
  assert.equal(crops['16:9'], nativeCrop(photo, '16:9'));
  await page.click('input[name="overlay"][value="fused"]');
  await page.screenshot({ path: join(shots, 'inspector.png') });
});

test('the model selector: seed shows the native seed model\'s crops, photo (the default) its own again', async () => {
  const photoCrops = await shown();
  assert.match(await page.$eval('#meta', (n) => n.textContent), /photo model/);
  let before = await runs();
  await page.select('#model', 'seed');
  await settled(before);
  const crops = await shown();
  for (const aspect of ['1:1', '16:9']) assert.equal(crops[aspect], nativeCrop(photo, aspect, 'seed'), aspect);
  assert.match(await page.$eval('#meta', (n) => n.textContent), /seed model/);
  before = await runs();
  await page.select('#model', 'photo');
  await settled(before);
  assert.deepEqual(await shown(), photoCrops);
});

test('a boost drawn with the mouse pulls the crop toward it', async () => {
  const [x0, y0, w0] = (await shown())['1:1'].split(',').map(Number);
  const box = await (await page.$('#marks')).boundingBox();
  const scale = box.width / 600;   // coffee.png is 600 x 400
  const before = await runs();
  // A boost over the left fifth of the photo.
  await page.mouse.move(box.x + 5 * scale, box.y + 100 * scale);
  await page.mouse.down();
  await page.mouse.move(box.x + 60 * scale, box.y + 200 * scale, { steps: 5 });
  await page.mouse.move(box.x + 115 * scale, box.y + 300 * scale, { steps: 5 });
  await page.mouse.up();
  await settled(before);
  assert.equal(await page.$$eval('[data-boost]', (n) => n.length), 1);
  const [x1, y1] = (await shown())['1:1'].split(',').map(Number);
  assert.ok(x1 < x0, `the 1:1 crop should move left: ${x0},${y0} -> ${x1},${y1} (side ${w0})`);
  await page.screenshot({ path: join(shots, 'inspector-boost.png') });

  const again = await runs();
  await page.click('[data-boost] button');
  await settled(again);
  assert.equal((await shown())['1:1'], [x0, y0, w0, w0].join(','), 'removing the boost restores the crop');
});

test('a boost typed in by its numbers works the same; one with no area shows the library\'s reason', async () => {
  const fill = async (values) => {
    for (const [name, v] of Object.entries(values)) {
      await page.$eval(`#boost-form [name="${name}"]`, (e, value) => { e.value = value; }, String(v));
    }
    await page.click('#boost-form button');
  };
  const [x0] = (await shown())['1:1'].split(',').map(Number);
  await fill({ x: 0, y: 0, width: 5, height: 0 });
  await page.waitForFunction(() => !document.getElementById('boost-error').hidden);
  assert.match(await page.$eval('#boost-error', (e) => e.textContent), /^boost 0 .*width and height must be at least 1/);
  const before = await runs();
  await fill({ x: 5, y: 100, width: 110, height: 200 });
  await settled(before);
  assert.equal(await page.$$eval('[data-boost]', (n) => n.length), 1);
  assert.ok(Number((await shown())['1:1'].split(',')[0]) < x0, 'the typed boost pulls the crop left');
  const again = await runs();
  await page.click('[data-boost] button');
  await settled(again);
});

test('a custom ratio is added as the library writes it; one it refuses shows the library\'s reason', async () => {
  const before = await runs();
  await page.type('#custom-ratio', '21x9');
  await page.click('#custom button[type="submit"]');
  await settled(before);
  assert.deepEqual(Object.keys(await shown()), ['1:1', '4:5', '16:9', '21:9']);
  await page.type('#custom-ratio', '0:5');
  await page.click('#custom button[type="submit"]');
  await page.waitForFunction(() => !document.getElementById('custom-error').hidden);
  assert.match(await page.$eval('#custom-error', (e) => e.textContent), /aspect ratio "0:5"/);
  assert.deepEqual(Object.keys(await shown()), ['1:1', '4:5', '16:9', '21:9']);
});

test('on a phone-sized screen the photo comes first, the controls below, nothing sideways', async () => {
  // A mobile viewport reloads the page.
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  await page.waitForFunction(() => document.body.dataset.state === 'ready');
  const before = await runs();
  await (await page.$('#file')).uploadFile(photo);
  await settled(before);
  await page.click('input[name="overlay"][value="fused"]');
  const stage = await (await page.$('.stage')).boundingBox();
  const panel = await (await page.$('.panel')).boundingBox();
  assert.ok(panel.y >= stage.y + stage.height - 1, 'the panel should follow the photo');
  assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 390, 'no sideways scrolling');
  assert.deepEqual(Object.keys(await shown()), ['1:1', '4:5', '16:9']);
  await page.screenshot({ path: join(shots, 'inspector-phone.png'), fullPage: true });
  await page.setViewport({ width: 1280, height: 860 });
  await page.waitForFunction(() => document.body.dataset.state === 'ready');
});

test('a JPEG is shown and analysed upright by its EXIF orientation', async () => {
  // A 64 x 32 JPEG from the page's own encoder, then an EXIF block saying
  // "rotate 90 degrees clockwise" (orientation 6) put after its SOI marker.
  const dataUrl = await page.evaluate(() => {
    const c = Object.assign(document.createElement('canvas'), { width: 64, height: 32 });
    const g = c.getContext('2d');
    g.fillStyle = '#c33';
    g.fillRect(0, 0, 64, 32);
    g.fillStyle = '#36c';
    g.fillRect(40, 8, 16, 16);
    return c.toDataURL('image/jpeg', 0.95);
  });
  const jpeg = Buffer.from(dataUrl.split(',')[1], 'base64');
  const tiff = [0x4d, 0x4d, 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0];
  const body = [0x45, 0x78, 0x69, 0x66, 0, 0, ...tiff];
  const app1 = Buffer.from([0xff, 0xe1, (body.length + 2) >> 8, (body.length + 2) & 0xff, ...body]);
  const dir = mkdtempSync(join(tmpdir(), 'findrect-exif-'));
  const file = join(dir, 'turned.jpg');
  writeFileSync(file, Buffer.concat([jpeg.subarray(0, 2), app1, jpeg.subarray(2)]));
  try {
    const before = await runs();
    await (await page.$('#file')).uploadFile(file);
    await settled(before);
    assert.equal(await page.$eval('#marks', (e) => e.getAttribute('viewBox')), '0 0 32 64');
    const crops = await shown();
    assert.equal(crops['1:1'].split(',')[2], '32', 'a square of an upright 32 x 64 picture is 32 wide');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('a file that is not a picture gives the error state and a visible message', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'findrect-notes-'));
  const notes = join(dir, 'notes.jpg');
  writeFileSync(notes, 'this is text, not a JPEG\n');
  try {
    await (await page.$('#file')).uploadFile(notes);
    await page.waitForFunction(() => document.body.dataset.state === 'error');
    const message = await page.$eval('#error', (e) => (e.hidden ? '' : e.textContent));
    assert.match(message, /notes\.jpg/);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('the page asked for nothing but its own files, and broke none of its own rules', () => {
  const foreign = requests.filter((r) => !r.startsWith(url) && !r.startsWith('blob:') && !r.startsWith('data:'));
  assert.deepEqual(foreign, []);
  assert.ok(requests.some((r) => r.endsWith('/findrect/findrect-core.wasm')), 'the module came from the page');
  assert.deepEqual(consoleErrors, []);
});
