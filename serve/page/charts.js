// Small SVG charts for the page: lines over time and bars, drawn into a box, with nothing but the DOM.
"use strict";
window.pelimorCharts = (() => {
  const svgNs = "http://www.w3.org/2000/svg";
  const palette = ["#1f6feb", "#d4770c", "#2da44e", "#cf222e", "#8250df", "#0a7d8c", "#bf3989", "#6e7781"];
  const width = 640;
  const height = 240;
  const margin = { left: 52, right: 12, top: 12, bottom: 40 };

  function element(name, attributes, parent, text) {
    const made = document.createElementNS(svgNs, name);
    for (const [key, value] of Object.entries(attributes)) made.setAttribute(key, value);
    if (text !== undefined) made.textContent = text;
    if (parent) parent.appendChild(made);
    return made;
  }

  // A round top for an axis that holds `value`.
  function roundTop(value) {
    if (!(value > 0)) return 1;
    const power = Math.pow(10, Math.floor(Math.log10(value)));
    for (const step of [1, 2, 2.5, 5, 10]) if (step * power >= value) return step * power;
    return 10 * power;
  }

  function canvas(box, label) {
    box.replaceChildren();
    return element("svg", { viewBox: `0 0 ${width} ${height}`, role: "img", "aria-label": label }, box);
  }

  function yAxis(svg, top, format) {
    const plotHeight = height - margin.top - margin.bottom;
    for (let i = 0; i <= 4; i++) {
      const y = margin.top + plotHeight - (plotHeight * i) / 4;
      element("line", { x1: margin.left, x2: width - margin.right, y1: y, y2: y, class: "grid" }, svg);
      element("text", { x: margin.left - 6, y: y + 4, class: "axis", "text-anchor": "end" }, svg, format((top * i) / 4));
    }
  }

  // series: [{name, points: [[time in ms, value], ...]}], drawn against the local time of day.
  function lines(box, series, label) {
    const svg = canvas(box, label);
    const all = series.flatMap((s) => s.points);
    if (all.length === 0) return svg;
    const first = Math.min(...all.map((p) => p[0]));
    const last = Math.max(...all.map((p) => p[0]), first + 60000);
    const top = roundTop(Math.max(...all.map((p) => p[1])));
    const plotWidth = width - margin.left - margin.right;
    const plotHeight = height - margin.top - margin.bottom;
    const x = (t) => margin.left + ((t - first) / (last - first)) * plotWidth;
    const y = (v) => margin.top + plotHeight - (v / top) * plotHeight;
    yAxis(svg, top, (v) => String(Math.round(v)));
    [["start", first], ["middle", (first + last) / 2], ["end", last]].forEach(([anchor, t]) => {
      const time = new Date(t).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" });
      element("text", { x: x(t), y: height - margin.bottom + 16, class: "axis", "text-anchor": anchor }, svg, time);
    });
    series.forEach((s, index) => {
      const colour = palette[index % palette.length];
      const path = s.points.map((p, i) => `${i ? "L" : "M"}${x(p[0]).toFixed(1)},${y(p[1]).toFixed(1)}`).join(" ");
      element("path", { d: path, fill: "none", stroke: colour, "stroke-width": 2.5 }, svg);
      for (const p of s.points) element("circle", { cx: x(p[0]), cy: y(p[1]), r: 3, fill: colour }, svg);
      element("rect", { x: margin.left + index * 130, y: height - 14, width: 10, height: 10, fill: colour }, svg);
      element("text", { x: margin.left + index * 130 + 14, y: height - 5, class: "legend" }, svg, s.name);
    });
    return svg;
  }

  // bars: [{name, value: 0 to 1, or null where nothing is known yet}], as percentages.
  function bars(box, items, label) {
    const svg = canvas(box, label);
    if (items.length === 0) return svg;
    const plotWidth = width - margin.left - margin.right;
    const plotHeight = height - margin.top - margin.bottom;
    const slotWidth = plotWidth / items.length;
    yAxis(svg, 1, (v) => Math.round(v * 100) + "%");
    items.forEach((item, index) => {
      const x = margin.left + index * slotWidth;
      if (item.value !== null) {
        // A slot where nothing passed at the first attempt still shows a sliver, in red.
        const barHeight = Math.max(item.value * plotHeight, 3);
        const colour = item.value >= 0.95 ? palette[2] : item.value >= 0.8 ? palette[1] : palette[3];
        element("rect", { x: x + slotWidth * 0.15, y: margin.top + plotHeight - barHeight, width: slotWidth * 0.7,
          height: barHeight, fill: colour }, svg);
      }
      element("text", { x: x + slotWidth / 2, y: height - margin.bottom + 16, class: "axis", "text-anchor": "middle" },
        svg, item.name);
    });
    return svg;
  }

  return { lines, bars };
})();
