// The page's figures in headless Chromium: its weight, the time from navigation to the first frame
// on the canvas, and the time per frame spent in wasm, per program.
//   node measure.mjs [loads] [seconds per program]
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, pageDir, serve, waitForState } from './browser.mjs';

const loads = Number(process.argv[2] || 10);
const seconds = Number(process.argv[3] || 5);
const programs = ['glowtunnel', 'pulsetunnel', 'twintunnel', 'checkertunnel', 'bandtunnel'];

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => value.toFixed(3).padStart(7);

console.log(`Page folder ${pageDir}`);
let total = 0, packed = 0;
for (const file of fs.readdirSync(pageDir).sort()) {
  const data = fs.readFileSync(path.join(pageDir, file));
  const gzipped = zlib.gzipSync(data, { level: 9 }).length;
  total += data.length;
  packed += gzipped;
  console.log(`  ${file.padEnd(12)} ${String(data.length).padStart(7)} bytes  (${gzipped} gzipped)`);
}
console.log(`  ${'total'.padEnd(12)} ${String(total).padStart(7)} bytes  (${packed} gzipped)`);

const server = await serve(pageDir);
const browser = await launch();
try {
  // Each load in a fresh context, so that nothing comes from a cache.
  const firsts = [];
  for (let i = 0; i < loads; i++) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(`${server.url}#glowtunnel`);
    firsts.push((await waitForState(page, 'state.firstFrameMillis !== null')).firstFrameMillis);
    await context.close();
  }
  console.log(`First frame after navigation, ${loads} fresh loads: median ${median(firsts).toFixed(1)} ms, ` +
              `range ${Math.min(...firsts).toFixed(1)}..${Math.max(...firsts).toFixed(1)} ms`);

  // Per frame, over `seconds` after one second of warming up: all time in wasm (copy to the screen
  // page, expansion through the palette, key test, drawing the next frame, Asyncify's unwinding and
  // rewinding), and of it the drawing and the expansion as measured inside the wasm; the rest is
  // the copy, the key test and Asyncify. putImageData and the rest of the page are not in wasm.
  console.log(`Per frame over ${seconds} s (ms): ${'wasm'.padStart(7)} ${'drawing'.padStart(7)} ` +
              `${'palette'.padStart(7)} ${'rest'.padStart(7)} ${'page'.padStart(7)}   frames/s`);
  for (const program of programs) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(`${server.url}#${program}`);
    await waitForState(page, 'state.frames >= 1');
    await page.waitForTimeout(1000);
    const snapshot = () => page.evaluate(() => ({ ...tunnelTest.stats(), time: performance.now() }));
    const a = await snapshot();
    await page.waitForTimeout(seconds * 1000);
    const b = await snapshot();
    const n = b.wakes - a.wakes;
    const per = (key) => (b[key] - a[key]) / n;
    const rest = per('wasmMillis') - per('renderMillis') - per('expansionMillis');
    console.log(`  ${program.padEnd(14)}             ${ms(per('wasmMillis'))} ${ms(per('renderMillis'))} ` +
                `${ms(per('expansionMillis'))} ${ms(rest)} ${ms(per('hostMillis'))}   ` +
                `${(n / (b.time - a.time) * 1000).toFixed(2)}`);
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}
