// The product's constants that the browser tests and measurements need, read from the headers that
// state them rather than stated again (as tests/product_constants.py does for the Python tests).
import fs from 'node:fs';

// A refresh of the programs' mode in ms, from the rate core/vga_mode.h states (kRefreshRate).
export const refreshMillis = (() => {
  const header = fs.readFileSync(new URL('../../core/vga_mode.h', import.meta.url), 'utf8');
  const [, numerator, denominator] = /kRefreshRate\{(\d+), (\d+)\}/.exec(header);
  return 1000 * Number(denominator) / Number(numerator);
})();

// A program's facts, as programs/NAME/facts.cmake sets them: TITLE, SUMMARY, ICON_FRAME and the rest.
export function programFacts(program) {
  const text = fs.readFileSync(new URL(`../../programs/${program}/facts.cmake`, import.meta.url), 'utf8');
  const facts = {};
  for (const [, name, quoted, plain] of text.matchAll(/^set\((\w+) (?:"([^"]*)"|([^\s)]+))\)$/gm)) facts[name] = quoted ?? plain;
  return facts;
}
