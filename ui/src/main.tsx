import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppRoot } from './AppRoot';
import { installLinkHandler } from './shell';
import './styles.css';
import { startup_mark } from './startup_marks';

startup_mark('main');

installLinkHandler();
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
