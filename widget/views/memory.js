// Memory: free, active, inactive and wired amounts, swap, the share available, and the bar
// the panel lays out on 76 pixels (drawn here at a larger scale), and the history of the
// memory in use.
(function () {
  'use strict';
  var SCALE = 3;  // the panel's 76 px bar, drawn 228 px wide
  var rows = [
    ['free', 'Free', 0],
    ['active', 'Active', 1],
    ['inactive', 'Inactive', 2],
    ['wired', 'Wired', 3],
    ['swap', 'Swap', 4]
  ];
  var fields = {};
  var segments = {};
  var refreshes = 0;

  Vardle.register({
    id: 'memory',
    title: 'Memory',
    interval: 2000,
    available: function (core) {
      return Vardle.has(core, 'updateMemory_');
    },
    build: function (section) {
      var top = Vardle.el('div', 'headline');
      fields.available = Vardle.el('span', 'big', 'memory-available');
      var label = Vardle.el('span', 'dim');
      label.textContent = 'available';
      top.appendChild(fields.available);
      top.appendChild(label);
      section.appendChild(top);

      var bar = Vardle.el('div', 'membar', 'memory-bar');
      bar.style.width = 76 * SCALE + 'px';
      ['active', 'wired', 'inactive'].forEach(function (name) {
        segments[name] = Vardle.el('div', 'seg seg-' + name, 'memory-bar-' + name);
        bar.appendChild(segments[name]);
      });
      section.appendChild(bar);

      var table = Vardle.el('dl', 'legend');
      rows.forEach(function (row) {
        var dt = Vardle.el('dt', 'key key-' + row[0]);
        dt.textContent = row[1];
        fields[row[0]] = Vardle.el('dd', 'value', 'memory-' + row[0]);
        table.appendChild(dt);
        table.appendChild(fields[row[0]]);
      });
      section.appendChild(table);
      Vardle.history.panel('memory', section, {
        title: 'Memory in use',
        label: function () {
          return 'in use (active and wired)';
        },
        format: Vardle.size
      });
    },
    refresh: function (core) {
      // Swap is measured at the first refresh and then every fifth: it reads the file system.
      var r = core.updateMemory_(refreshes++ % 5 === 0);
      if (!Array.isArray(r) || r.length < 11) return;
      // The amounts as numbers, in megabytes, shown by the page's one rule for sizes; the
      // panel's own texts where the core has no such answer.
      var mb = Vardle.has(core, 'getMemoryAmounts') ? core.getMemoryAmounts() : null;
      var amounts = Array.isArray(mb) && mb.length >= 5 ? mb : null;
      rows.forEach(function (row) {
        var shown = amounts ? Vardle.size(Number(amounts[row[2]]) * 1048576) : r[row[2]];
        Vardle.setText(fields[row[0]], shown);
      });
      if (amounts) {
        Vardle.history.add('memory', {used: (Number(amounts[1]) + Number(amounts[3])) * 1048576});
      }
      Vardle.setText(fields.available, r[10]);
      var place = function (seg, start, length) {
        Vardle.setStyle(seg, 'left', Vardle.number(start) * SCALE + 'px');
        Vardle.setStyle(seg, 'width', Vardle.number(length) * SCALE + 'px');
        Vardle.setData(seg, 'start', start);
        Vardle.setData(seg, 'length', length);
      };
      place(segments.active, '0px', r[5]);
      place(segments.wired, r[7], r[6]);
      place(segments.inactive, r[9], r[8]);
    }
  });
})();
