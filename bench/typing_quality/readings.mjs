// Toneless pinyin of each line of standard input, one line out per line in,
// syllables separated by blanks and "v" written for ü.
import { createInterface } from "node:readline";
import { pinyin } from "pinyin-pro";

const lines = createInterface({ input: process.stdin, crlfDelay: Infinity });
for await (const line of lines) {
  process.stdout.write(pinyin(line, { toneType: "none", type: "array", v: true }).join(" ") + "\n");
}
