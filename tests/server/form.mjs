// form.mjs: acts as the learner's browser on one page of a tutorial. Reads the page's HTML on
// standard input and prints the form data that pressing a button sends back: hidden fields and
// text boxes as printed (or as typed), chosen radio buttons and check boxes, and the button,
// all in page order, form-encoded as browsers do.
//
//   node form.mjs --buttons                 lists the submit buttons, one "name=value" a line
//   node form.mjs BUTTON [NAME=VALUE ...]   BUTTON is "name=value" of a submit button, or
//                                           "first" for the first one; NAME=VALUE types text
//                                           into a box or chooses a radio button / check box
import { readFileSync } from 'node:fs';

const html = readFileSync(0, 'latin1');

function entitydecode(s) {
  return s.replace(/&(amp|lt|gt|quot|#34);/g,
    (m, e) => ({ amp: '&', lt: '<', gt: '>', quot: '"', '#34': '"' })[e]);
}

function attributes(text) {
  const attrs = {};
  const re = /([^\s=>]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]*)))?/g;
  let m;
  while ((m = re.exec(text)) !== null)
    attrs[m[1].toLowerCase()] = entitydecode(m[2] ?? m[3] ?? m[4] ?? '');
  return attrs;
}

function controls() {
  const out = [];
  const re = /<(input|textarea)\b([^>]*)>/gi;
  let m;
  while ((m = re.exec(html)) !== null) {
    const tag = m[1].toLowerCase();
    const a = attributes(m[2]);
    if (tag === 'input') {
      out.push({ name: a.name ?? '', type: (a.type ?? 'text').toLowerCase(), value: a.value ?? '' });
    } else {
      const end = html.toLowerCase().indexOf('</textarea>', re.lastIndex);
      const text = html.slice(re.lastIndex, end < 0 ? html.length : end);
      out.push({ name: a.name ?? '', type: 'textarea', value: entitydecode(text) });
    }
  }
  return out.filter((c) => c.name !== '');
}

function formencode(text) {
  let out = '';
  for (const b of Buffer.from(text, 'latin1')) {
    const c = String.fromCharCode(b);
    if (/[A-Za-z0-9*\-._]/.test(c)) out += c;
    else if (c === ' ') out += '+';
    else out += '%' + b.toString(16).toUpperCase().padStart(2, '0');
  }
  return out;
}

const args = process.argv.slice(2);
const all = controls();
const buttons = all.filter((c) => c.type === 'submit').map((c) => `${c.name}=${c.value}`);
if (args[0] === '--buttons') {
  for (const b of buttons) process.stdout.write(b + '\n');
  process.exit(0);
}
let button = args[0] ?? '';
if (button === 'first') button = buttons[0] ?? '';
if (!buttons.includes(button)) {
  process.stderr.write(`form.mjs: the page has no button ${button}\n`);
  process.exit(1);
}
const input = new Map();
for (const a of args.slice(1)) {
  const i = a.indexOf('=');
  input.set(a.slice(0, i), a.slice(i + 1));
}
const data = [];
let pressed = false;
for (const c of all) {
  const typed = input.get(c.name);
  if (c.type === 'hidden') data.push([c.name, c.value]);
  else if (c.type === 'submit') {
    if (!pressed && `${c.name}=${c.value}` === button) {
      data.push([c.name, c.value]);
      pressed = true;
    }
  } else if (c.type === 'radio') {
    if (typed === c.value) data.push([c.name, c.value]);
  } else if (c.type === 'checkbox') {
    if (typed !== undefined && typed.split(',').includes(c.value)) data.push([c.name, c.value]);
  } else data.push([c.name, typed ?? c.value]);
}
process.stdout.write(data.map(([n, v]) => formencode(n) + '=' + formencode(v)).join('&'));
