// Network: every interface with its traffic, speeds and their history, the local and external addresses, and
// the Wi-Fi and Bluetooth state with their switches.
(function () {
  'use strict';
  var WIRELESS_EVERY = 2;    // the card and the controller at every second refresh
  var ADDRESSES_EVERY = 150; // the addresses every 5 minutes: asking the server blocks the page
  var f = {};
  var refreshes = 0;
  var airport = null;
  var bluetooth = null;

  function row(parent, label, field) {
    var dt = Vardle.el('dt', 'key');
    dt.textContent = label;
    var dd = Vardle.el('dd', 'value', field);
    parent.appendChild(dt);
    parent.appendChild(dd);
    return dd;
  }

  function toggle(parent, label, field, onClick) {
    var b = Vardle.el('button', 'switch', field);
    b.type = 'button';
    b.setAttribute('aria-pressed', 'false');
    b.textContent = label;
    b.addEventListener('click', onClick);
    parent.appendChild(b);
    return b;
  }

  function press(button, on) {
    Vardle.setAttr(button, 'aria-pressed', on ? 'true' : 'false');
    button.classList.toggle('on', !!on);
  }

  function showInterfaces(list) {
    if (!Array.isArray(list)) return;
    var body = f.interfaces;
    var figures = {};
    while (body.children.length < list.length) {
      var tr = Vardle.el('tr', 'iface', 'interface');
      ['name', 'down-traffic', 'up-traffic', 'down-speed', 'up-speed'].forEach(function (n) {
        tr.appendChild(Vardle.el('td', 'iface-' + n, 'interface-' + n));
      });
      body.appendChild(tr);
    }
    while (body.children.length > list.length) body.removeChild(body.lastChild);
    list.forEach(function (entry, i) {
      if (!Array.isArray(entry) || entry.length < 5) return;
      var cells = body.children[i].children;
      // Traffic comes in KiB, speeds in bytes per second.
      Vardle.setText(cells[0], entry[0]);
      Vardle.setText(cells[1], Vardle.size(entry[1] * 1024));
      Vardle.setText(cells[2], Vardle.size(entry[2] * 1024));
      Vardle.setText(cells[3], Vardle.rate(entry[3]));
      Vardle.setText(cells[4], Vardle.rate(entry[4]));
      for (var k = 1; k < 5; k++) Vardle.setData(cells[k], 'raw', entry[k]);
      figures[entry[0] + ' in'] = entry[3];
      figures[entry[0] + ' out'] = entry[4];
    });
    Vardle.history.add('network', figures);
    f.none.hidden = list.length > 0;
  }

  function showAddresses(core) {
    var a = core.getMainIPAddress();
    if (!Array.isArray(a)) return;
    Vardle.setText(f.local, a[0]);
    Vardle.setText(f.external, a[1]);
  }

  function showAirport(core) {
    var a = core.updateAirport();
    if (!Array.isArray(a) || a.length < 4) return;
    airport = a;
    f.wifi.hidden = !a[0];
    if (!a[0]) return;
    press(f.wifiSwitch, a[1]);
    Vardle.setText(f.wifiSwitch, a[1] ? 'On' : 'Off');
    Vardle.setText(f.wifiName, a[3]);
    var level = Number(a[2]) || 0;
    Vardle.setText(f.wifiSignal, Math.round(level) + '%');
    Vardle.setData(f.wifiSignal, 'raw', a[2]);
  }

  function showBluetooth(core) {
    var b = core.updateBluetooth();
    if (!Array.isArray(b) || b.length < 4) return;
    bluetooth = b;
    f.bt.hidden = !b[0];
    if (!b[0]) return;
    press(f.btSwitch, b[1]);
    Vardle.setText(f.btSwitch, b[1] ? 'On' : 'Off');
    press(f.btDiscoverable, b[2]);
    Vardle.setText(f.btConnected, b[3]);
  }

  Vardle.register({
    id: 'network',
    title: 'Network',
    interval: 2000,
    available: function (core) {
      return Vardle.has(core, 'updateNetwork_');
    },
    build: function (section) {
      var table = Vardle.el('table', 'ifaces');
      var head = Vardle.el('tr');
      ['', 'In', 'Out', 'In/s', 'Out/s'].forEach(function (t) {
        var th = Vardle.el('th');
        th.textContent = t;
        head.appendChild(th);
      });
      var thead = Vardle.el('thead');
      thead.appendChild(head);
      table.appendChild(thead);
      f.interfaces = Vardle.el('tbody', '', 'interfaces');
      table.appendChild(f.interfaces);
      section.appendChild(table);
      f.none = Vardle.el('p', 'dim', 'no-interfaces');
      f.none.textContent = 'No active interface';
      f.none.hidden = true;
      section.appendChild(f.none);
      Vardle.history.panel('network', section, {
        title: 'Network speeds',
        label: function (key) {
          return key;
        },
        format: Vardle.rate
      });

      var addresses = Vardle.el('dl', 'legend addresses');
      f.local = row(addresses, 'Local', 'address-local');
      f.external = row(addresses, 'External', 'address-external');
      section.appendChild(addresses);

      f.wifi = Vardle.el('div', 'wireless', 'wifi');
      f.wifi.hidden = true;
      var wt = Vardle.el('h3', 'sub');
      wt.textContent = 'Wi-Fi';
      f.wifi.appendChild(wt);
      f.wifiSwitch = toggle(f.wifi, 'Off', 'wifi-power', function () {
        if (!airport) return;
        window.vardleCore.powerAirport__(true, !airport[1]);
        showAirport(window.vardleCore);
      });
      var wl = Vardle.el('dl', 'legend');
      f.wifiName = row(wl, 'Network', 'wifi-name');
      f.wifiSignal = row(wl, 'Signal', 'wifi-signal');
      f.wifi.appendChild(wl);
      section.appendChild(f.wifi);

      f.bt = Vardle.el('div', 'wireless', 'bluetooth');
      f.bt.hidden = true;
      var bt = Vardle.el('h3', 'sub');
      bt.textContent = 'Bluetooth';
      f.bt.appendChild(bt);
      f.btSwitch = toggle(f.bt, 'Off', 'bluetooth-power', function () {
        if (!bluetooth) return;
        var made = window.vardleCore.setBluetoothPower_(!bluetooth[1]);
        // Refused while a Bluetooth mouse or keyboard is connected (the core sounds the alert).
        f.btRefused.hidden = !!made;
        showBluetooth(window.vardleCore);
      });
      f.btDiscoverable = toggle(f.bt, 'Discoverable', 'bluetooth-discoverable', function () {
        if (!bluetooth) return;
        window.vardleCore.setBluetoothDiscoverable_(!bluetooth[2]);
        showBluetooth(window.vardleCore);
      });
      var bl = Vardle.el('dl', 'legend');
      f.btConnected = row(bl, 'Connected', 'bluetooth-connected');
      f.bt.appendChild(bl);
      f.btRefused = Vardle.el('p', 'dim', 'bluetooth-refused');
      f.btRefused.textContent = 'Not switched: a Bluetooth mouse or keyboard is connected.';
      f.btRefused.hidden = true;
      f.bt.appendChild(f.btRefused);
      section.appendChild(f.bt);
    },
    refresh: function (core) {
      showInterfaces(core.updateNetwork_('0'));
      if (refreshes % WIRELESS_EVERY === 0) {
        if (Vardle.has(core, 'updateAirport')) showAirport(core);
        if (Vardle.has(core, 'updateBluetooth')) showBluetooth(core);
      }
      if (refreshes % ADDRESSES_EVERY === 0 && Vardle.has(core, 'getMainIPAddress'))
        showAddresses(core);
      refreshes++;
    }
  });
})();
