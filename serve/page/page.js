// The line's page: reads the summary of the line's records, then hears every change as it is recorded and
// reads the summary again. Nothing here changes anything on the server.
"use strict";
(() => {
  const language = document.documentElement.lang === "zh" ? "zh" : "en";
  const texts = window.pelimorTexts[language];
  const charts = window.pelimorCharts;
  const $ = (id) => document.getElementById(id);
  let summary = null;
  let chosenBatch = null; // the batch the viewer picked; otherwise the latest
  let reading = null;
  let readAgain = false;
  let events = null;

  function make(tag, className, text, parent) {
    const made = document.createElement(tag);
    if (className) made.className = className;
    if (text !== undefined) made.textContent = text;
    if (parent) parent.appendChild(made);
    return made;
  }

  function unitText(unit) {
    const serial = unit.serial || texts.noSerial;
    return (unit.slot || texts.slotUnknown) + " (" + serial + ")";
  }

  function shownBatch() {
    const batches = summary ? summary.batches : [];
    return batches.find((b) => batchKey(b) === chosenBatch) || batches[batches.length - 1] || null;
  }

  const batchKey = (b) => b.batch + "/" + b.page;

  function renderBatchChoice() {
    const choice = $("batch-choice");
    const batches = summary.batches;
    choice.hidden = batches.length < 2;
    const shown = shownBatch();
    choice.replaceChildren(...batches.map((b) => {
      const option = make("option", null, texts.batch(b));
      option.value = batchKey(b);
      option.selected = shown === b;
      return option;
    }));
  }

  function renderTile(slot, parent) {
    const tile = make("div", "tile state-" + slot.state, undefined, parent);
    tile.dataset.slot = slot.slot;
    make("div", "slot", slot.slot || texts.slotUnknown, tile);
    make("div", "serial", slot.unit.serial || texts.noSerial, tile);
    make("div", "state", texts.states[slot.state] || slot.state, tile);
    make("div", "identity", slot.identity, tile);
    if (slot.reason) make("div", "reason", texts.reasons[slot.reason] || slot.reason, tile);
  }

  function renderStation(station, parent) {
    const section = make("section", "station" + (station.running ? " running" : ""), undefined, parent);
    section.dataset.station = station.station;
    const heading = make("h3", null, station.station + " ", section);
    make("span", "station-state", station.running ? texts.running : texts.stopped, heading);
    make("p", "station-counts", [texts.perHour(station.unitsPerHour), texts.failed(station.failed),
      texts.setAsideCount(station.setAside)].join(" · "), section);
    const tiles = make("div", "tiles", undefined, section);
    for (const slot of station.slots) renderTile(slot, tiles);
  }

  function renderSetAside(batch) {
    const box = $("set-aside");
    box.hidden = batch.setAsideClaims.length === 0;
    box.replaceChildren(make("h3", null, texts.setAsideTitle));
    const list = make("ul", null, undefined, box);
    for (const claim of batch.setAsideClaims) {
      make("li", null, texts.setAsideClaim({ ...claim, unitText: unitText(claim) }), list);
    }
  }

  function renderCharts(batch) {
    charts.lines($("rate-chart"), batch.stations.map((s) => ({ name: s.station, points: s.rate })), texts.rateTitle);
    const slots = batch.stations.flatMap((s) => s.slots.map((slot) => ({
      name: (batch.stations.length > 1 ? s.station + " " : "") + (slot.slot || "?"),
      value: slot.firstPassYield,
    })));
    charts.bars($("yield-chart"), slots, texts.yieldTitle);
  }

  function render() {
    renderBatchChoice();
    const batch = shownBatch();
    $("batch").hidden = !batch;
    if (!batch) {
      $("state").textContent = texts.noBatch;
      return;
    }
    $("state").textContent = texts.live;
    $("batch-title").textContent = texts.batch(batch);
    const share = batch.rows ? batch.written / batch.rows : 0;
    $("progress-bar").style.width = (share * 100).toFixed(1) + "%";
    $("progress").setAttribute("aria-valuenow", String(Math.round(share * 100)));
    $("counts").textContent = texts.counts(batch);
    const stations = $("stations");
    stations.replaceChildren();
    for (const station of batch.stations) renderStation(station, stations);
    renderSetAside(batch);
    renderCharts(batch);
  }

  // Reads the summary, once at a time: a change heard while reading is read after it.
  async function readSummary() {
    if (reading) {
      readAgain = true;
      return reading;
    }
    reading = (async () => {
      do {
        readAgain = false;
        const answer = await fetch("/api/summary", { cache: "no-store" });
        if (!answer.ok) throw new Error(String(answer.status));
        summary = await answer.json();
        render();
        if (!events) listen(answer.headers.get("X-Line-Event"));
      } while (readAgain);
    })().finally(() => { reading = null; });
    return reading;
  }

  function listen(after) {
    events = new EventSource("/api/events?after=" + encodeURIComponent(after || ""));
    events.addEventListener("attempt", () => readSummary().catch(lost));
    events.addEventListener("reset", () => readSummary().catch(lost));
    events.addEventListener("open", () => { if (summary) $("state").textContent = texts.live; });
    events.addEventListener("error", () => { $("state").textContent = texts.lost; });
  }

  function lost() {
    $("state").textContent = texts.lost;
    setTimeout(() => readSummary().catch(lost), 2000);
  }

  function foundTable(found, sought) {
    const box = $("found");
    box.hidden = false;
    box.replaceChildren();
    const heading = make("h2", null, texts.foundTitle(sought), box);
    const close = make("button", "close", texts.close, heading);
    close.type = "button";
    close.addEventListener("click", () => { box.hidden = true; });
    if (found.length === 0) {
      make("p", "not-found", texts.notFound(sought), box);
      return;
    }
    const table = make("table", null, undefined, box);
    const head = make("tr", null, undefined, make("thead", null, undefined, table));
    for (const column of texts.columns) make("th", null, column, head);
    const body = make("tbody", null, undefined, table);
    for (const a of found) {
      const row = make("tr", "outcome-" + a.outcome, undefined, body);
      for (const cell of [a.batch || "", a.row, a.identity, a.serial || texts.noSerial, a.station, a.slot || "",
        a.started, a.ended, texts.outcomes[a.outcome] || a.outcome]) {
        make("td", null, String(cell), row);
      }
    }
  }

  async function search(event) {
    event.preventDefault();
    const sought = $("search-text").value.trim();
    if (!sought) return;
    const [unit, identity] = await Promise.all([
      fetch("/api/unit?serial=" + encodeURIComponent(sought)).then((r) => r.json()),
      fetch("/api/identity?name=" + encodeURIComponent(sought)).then((r) => r.json()),
    ]);
    const seen = new Set();
    const found = [...unit.attempts, ...identity.attempts].filter((a) => {
      const key = a.batch + "/" + a.claim + "/" + a.station;
      return seen.has(key) ? false : seen.add(key);
    });
    foundTable(found, sought);
  }

  function start() {
    document.title = texts.title;
    $("title").textContent = texts.title;
    $("search-text").placeholder = texts.searchHint;
    $("search-button").textContent = texts.search;
    $("csv").textContent = texts.csv;
    $("state").textContent = texts.reading;
    $("search").addEventListener("submit", (event) => search(event).catch(lost));
    $("batch-choice").addEventListener("change", (event) => {
      chosenBatch = event.target.value;
      render();
    });
    readSummary().catch(lost);
  }

  start();
})();
