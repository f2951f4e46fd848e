"""Events from the shell to the page: a click on a notification opens its route."""

from harness import E2ECase, wait_until

OPEN_ROUTE = "desktop://open-route"

# (the notification the panel asks for, the payload of the event its click brings)
CLICKS = [
    ({"title": "Ada", "body": "Lunch?", "route": "/mail/inbox/42"}, {"route": "/mail/inbox/42"}),
    ({"title": "Without a route"}, {"route": None}),
]


class OpenRouteTest(E2ECase):

    def test_clicked_notification_opens_its_route_in_the_panel(self):
        notifications = self.start_notification_server()
        panel, program = self.start_hidden_panel()

        for number, (payload, expected) in enumerate(CLICKS, start=1):
            with self.subTest(payload=payload):
                start = len(panel.reports())
                result = panel.invoke("desktop_notify", {"payload": payload})
                self.assertEqual(result["outcome"], "resolved", result)
                wait_until(lambda: len(notifications.shown()) >= number, 15,
                           "the notification at the notification server")
                self.assertIn(payload["title"], notifications.shown()[number - 1])

                notifications.click(number)
                event = panel.wait_kind("event", start=start, event=OPEN_ROUTE)
                self.assertEqual(event["message"]["payload"], expected, event)

        # The window had been started hidden; nothing but a click brings it up.
        self.wait_viewable(program)
