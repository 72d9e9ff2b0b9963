// Storage: every volume with its icon, name, used and free sizes and the used share as df
// shows them (used is the total less every free block, reserved ones included; free is what
// the user can still write; the share is used over used and free, rounded up), and the
// blocks kept for the system said apart.
(function () {
  'use strict';
  var list;
  var none;
  var icons = {};  // volume name -> icon address, once the core has drawn it

  // The figures df gives: [used, avail, use% (rounded up), reserved] in bytes.
  function asDf(total, allFree, avail) {
    var used = Math.max(0, total - allFree);
    var share = used + avail > 0 ? Math.ceil(used * 100 / (used + avail)) : 0;
    return [used, avail, share, Math.max(0, allFree - avail)];
  }

  function row() {
    var r = {};
    r.item = Vardle.el('li', 'volume', 'volume');
    r.icon = Vardle.el('img', 'volume-icon', 'volume-icon');
    r.icon.alt = '';
    r.icon.width = 32;
    r.icon.height = 32;
    r.icon.hidden = true;  // shown once it has loaded
    // An icon the browser can't draw is left out rather than shown broken.
    r.icon.addEventListener('error', function () {
      r.icon.hidden = true;
    });
    r.icon.addEventListener('load', function () {
      r.icon.hidden = false;
    });
    r.name = Vardle.el('span', 'volume-name', 'volume-name');
    r.share = Vardle.el('span', 'dim volume-share', 'volume-share');
    var head = Vardle.el('div', 'volume-head');
    head.appendChild(r.name);
    head.appendChild(r.share);
    r.bar = Vardle.el('div', 'volbar', 'volume-bar');
    r.used = Vardle.el('div', 'volbar-used', 'volume-bar-used');
    r.bar.appendChild(r.used);
    r.sizes = Vardle.el('div', 'volume-sizes');
    r.free = Vardle.el('span', 'value', 'volume-free');
    r.usedText = Vardle.el('span', 'value', 'volume-used');
    r.sizes.appendChild(r.usedText);
    r.sizes.appendChild(document.createTextNode(' used, '));
    r.sizes.appendChild(r.free);
    r.sizes.appendChild(document.createTextNode(' free'));
    r.bytes = Vardle.el('div', 'dim volume-reserved', 'volume-reserved');
    var text = Vardle.el('div', 'volume-text');
    [head, r.bar, r.sizes, r.bytes].forEach(function (e) {
      text.appendChild(e);
    });
    r.item.appendChild(r.icon);
    r.item.appendChild(text);
    return r;
  }

  var rows = [];

  Vardle.register({
    id: 'storage',
    title: 'Storage',
    // Sizes change slowly; a mount shows within this long.
    interval: 10000,
    available: function (core) {
      return Vardle.has(core, 'updateStorage');
    },
    build: function (section) {
      list = Vardle.el('ul', 'volumes', 'storage-volumes');
      section.appendChild(list);
      none = Vardle.el('p', 'dim', 'storage-none');
      none.textContent = 'No volume';
      none.hidden = true;
      section.appendChild(none);
    },
    refresh: function (core) {
      var volumes = core.updateStorage();
      if (!Array.isArray(volumes)) return;
      none.hidden = volumes.length > 0;
      // Every free block of each volume, from the listing just made.
      var blocks = Vardle.has(core, 'getVolumeBlocks') ? core.getVolumeBlocks() : [];
      if (!Array.isArray(blocks)) blocks = [];
      while (rows.length < volumes.length) {
        var r = row();
        rows.push(r);
        list.appendChild(r.item);
      }
      while (rows.length > volumes.length) list.removeChild(rows.pop().item);
      volumes.forEach(function (v, i) {
        if (!Array.isArray(v) || v.length < 6) return;
        var r = rows[i];
        var name = String(v[0]);
        Vardle.setText(r.name, name);
        var b = Array.isArray(blocks[i]) && blocks[i][0] === v[0] ? blocks[i] : null;
        // Without the free blocks the reserved ones can't be told apart: they count as free.
        var df = b ? asDf(Number(b[1]), Number(b[2]), Number(b[3]))
                   : asDf(Number(v[2]), Number(v[1]), Number(v[1]));
        Vardle.setText(r.usedText, Vardle.size(df[0]));
        Vardle.setText(r.free, Vardle.size(df[1]));
        Vardle.setText(r.share, df[2] + '%');
        Vardle.setText(r.bytes, df[3] > 0 ? Vardle.size(df[3]) + ' reserved for the system' : '');
        r.bytes.hidden = !(df[3] > 0);
        Vardle.setStyle(r.used, 'width', Math.min(100, df[2]) + '%');
        if (r.bar.dataset.share !== String(df[2])) {
          r.bar.dataset.share = String(df[2]);
          r.bar.setAttribute('role', 'img');
          r.bar.setAttribute('aria-label', df[2] + '% used');
        }
        if (!(name in icons) || icons[name] === null) {
          // The core answers with a file of its cache folder; the host serves it as PNG.
          icons[name] = Vardle.homeImage(core.pathToDiskIcon_(name)) || null;
        }
        var address = icons[name];
        if (!address) r.icon.hidden = true;
        if (address && r.icon.getAttribute('src') !== address) r.icon.src = address;
      });
    }
  });
})();
