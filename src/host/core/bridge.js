// The page's side of the host bridge, injected at document start into every
// top-level document; it acts in the host's own pages only. The host calls
// this function with its web view's transport, the origin of its pages and
// the key that starts every message it answers (frames see the transport
// too, but never this key). The transport is an object:
//   send(text)               hands one message to the host;
//   listen(receive)          has the host's batches passed to receive(items),
//                            each batch an array already parsed from JSON;
//   watchDrops(dropMessage)  (optional) posts dropMessage with the files
//                            dropped on the page, where the host cannot see
//                            the drop itself.
// Calls go to the host as the key followed by JSON text; answers, events and
// drops come back in ordered batches of JSON data, so nothing the host sends
// is ever run as script.
((transport, ownOrigin, messageKey) => {
  'use strict';
  if (`${location.protocol}//${location.host}` !== ownOrigin || window.__KS__ !== undefined) return;
  const pending = new Map();
  const eventHandlers = new Set();
  const dropHandlers = new Set();
  let nextId = 1;

  function call(message) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      try {
        transport.send(messageKey + JSON.stringify({ ...message, id }));
      } catch (error) {
        pending.delete(id);
        reject(String(error));
      }
    });
  }

  function deliver(handlers, ...args) {
    for (const handler of handlers) {
      try {
        handler(...args);
      } catch (error) {
        console.error(error);
      }
    }
  }

  function subscribe(handlers, handler) {
    handlers.add(handler);
    return () => handlers.delete(handler);
  }

  function receive(items) {
    for (const item of items) {
      if ('reply' in item) {
        const call = pending.get(item.reply);
        if (call === undefined) continue;
        pending.delete(item.reply);
        if (item.ok) call.resolve(item.value);
        else call.reject(item.value);
      } else if ('event' in item) {
        deliver(eventHandlers, item.event, item.payload);
      } else if ('drop' in item) {
        deliver(dropHandlers, item.drop);
      }
    }
  }

  transport.listen(receive);
  transport.watchDrops?.(messageKey + JSON.stringify({ type: 'drop' }));
  Object.defineProperty(window, '__KS__', {
    value: Object.freeze({
      invoke: (cmd, args) => call({ type: 'invoke', cmd, args: args ?? {} }),
      dialog: (kind, options) => call({ type: 'dialog', kind, options: options ?? {} }),
      opener: (action, target) => call({ type: 'opener', action, target }),
      onEvent: (handler) => subscribe(eventHandlers, handler),
      onDrop: (handler) => subscribe(dropHandlers, handler),
    }),
  });
})
