import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppRoot } from './AppRoot';
import { ViewBoundary } from './app/view_boundary';
import { installLinkHandler } from './app/backend';
import './styles.css';
import { startup_mark } from './app/startup_marks';
import { begin_startup_requests } from './startup_requests';

startup_mark('main');
begin_startup_requests();

installLinkHandler();
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ViewBoundary name="Korvane">
      <AppRoot />
    </ViewBoundary>
  </StrictMode>,
);
